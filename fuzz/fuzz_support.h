#ifndef FUZZ_SUPPORT_H
#define FUZZ_SUPPORT_H

#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>

// What every fuzz target needs before its first input: an application
// object for the Qt classes that want one, and silence: the decoder logs a
// line for every frame start it sees, and writing them all out would take
// more of the search's time than the decoding. The entries are still built,
// so their code is exercised; only their output is dropped.
void prepare_fuzz_process();

// Stops the run with the broken promises, so that the fuzzer keeps the input.
void fail_on_broken(const QStringList &broken, size_t input_size);

inline QByteArray fuzz_input(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
}

#endif
