// Synthetic WCE.VCPlatform.config files in the shape of a Visual Studio 2008 one.
#pragma once

#include <QByteArray>
#include <QIODevice>

struct GeneratedConfiguration {
    int sdkCount = 8;
    qint64 commentBytes = 0; // padding: comments of about 1 KiB each, after the first SDK
};

// The name of SDK `index` (from 1), so that a run can ask for the last one.
QByteArray generatedSdkName(int index);

void writeGeneratedConfiguration(QIODevice &out, const GeneratedConfiguration &shape);
QByteArray generatedConfiguration(const GeneratedConfiguration &shape);
