#ifndef FILERECEPTION_H
#define FILERECEPTION_H

#include <QByteArray>
#include <QString>
#include <QVector>

// The file the tool streams to the box: announced by name and size, then
// carried in numbered 1024-byte packets (numbers are the low 8 bits of a
// count from 1). The tool may go back one packet after a lost
// acknowledgement, so the last two packets may come again; those are taken
// as repeats, anything else out of order is refused.
class FileReception
{
public:
    enum class Packet { taken, repeated, out_of_sequence };

    void begin(const QString &name, quint32 size);
    // `index` receives the packet's place in the file, counted from 1.
    Packet take(quint8 number, const QByteArray &data, int *index);

    // The packet number that would be taken next, and its place in the file.
    bool is_next(quint8 number, int *index) const;
    bool is_begun() const { return begun; }
    bool is_complete() const;
    QString name() const { return file_name; }
    quint32 size() const { return expected_size; }
    int packet_count() const { return packets.size(); }
    // The announced size's worth of the data; the rest was padding.
    QByteArray content() const;

private:
    bool begun = false;
    QString file_name;
    quint32 expected_size = 0;
    QVector<QByteArray> packets;
};

#endif
