#ifndef UTF8TEXT_H
#define UTF8TEXT_H

class QSettings;
class QTextStream;

// Every INI file and text stream of the tool is UTF-8. Qt 6 reads and writes
// them so by itself; Qt 5 takes the locale's encoding (or Latin-1 for INI
// files) unless it is told.
namespace Utf8Text {

void use_for(QSettings &settings);
void use_for(QTextStream &stream);

}

#endif
