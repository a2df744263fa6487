// What the tests of writing a file through the host share: the script written, the
// one there before, and a temporary directory to write in whose every name a test can
// list afterwards.
#pragma once

#include "file_write_printers.h"
#include "host/file_write.h"
#include "host/host_files.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline const QByteArray kScript = "@echo off\necho Environment Selection:S\nset PATH=p\n"
                                  "set INCLUDE=i\nset LIB=l\n";
inline const QByteArray kOldScript = QByteArray("@echo off\nrem the script before\n").repeated(40);

class WriteFileContents : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(directory.isValid()); }

    QString path(const char *name) const { return directory.filePath(QString::fromLatin1(name)); }

    void write(const char *name, const QByteArray &bytes) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name;
        file.write(bytes);
    }

    QByteArray contents(const char *name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Every name below the directory, links and what they point to included: a file
    // left behind shows here.
    QStringList entries() const {
        QStringList names;
        QDirIterator walk(directory.path(),
                          QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                          QDirIterator::Subdirectories);
        while (walk.hasNext())
            names += QDir(directory.path()).relativeFilePath(walk.next());
        names.sort();
        return names;
    }

    QTemporaryDir directory;
};
