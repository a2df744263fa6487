// The name of the new file a script is written into before it takes the script's place:
// the same on every host.
#pragma once

#include <QByteArray>
#include <QRandomGenerator>

namespace fenwyn {

constexpr char kNewFilePrefix[] = ".fenwyn-";
constexpr int kNewFileRandomLetters = 8;
constexpr int kNewFileNameAttempts = 8; // names tried before a taken one is a failure

// A name beside the script that no file is likely to have, of the same short length
// whatever the script's name, so that a name as long as the file system takes still
// leaves room for it: a dot, a fixed word, random letters and digits.
inline QByteArray newFileBaseName() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = kNewFilePrefix;
    for (int i = 0; i < kNewFileRandomLetters; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return name;
}

} // namespace fenwyn
