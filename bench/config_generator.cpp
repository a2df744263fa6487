/*
 * Builds a synthetic platform configuration as bytes and streams it to a device one SDK element at
 * a time, so a large file need not be held in memory. The one-buffer variant runs the same writer
 * on a QBuffer, so both give equal bytes for equal shapes. Nothing is random: the shape alone
 * decides the output.
 */
#include "config_generator.h"

#include <QBuffer>

// The number is written without padding, so each index has its own name: 10000 gives "Generated
// Device SDK 10000 (ARMV4I)".
QByteArray generatedSdkName(int index) {
    return "Generated Device SDK " + QByteArray::number(index) + " (ARMV4I)";
}

namespace {

QByteArray platform(int index) {
    const QByteArray name = generatedSdkName(index);
    const QByteArray sdkDir =
        "$(VSInstallDir)SmartDevices\\SDK\\Generated" + QByteArray::number(index);
    // The remainder keeps the identifier's tail at four digits: index 1 gives 1001, 8999 gives
    // 9999, and 9000 starts again at 1000. Names and directories stay distinct beyond that.
    return "\t<Platform\r\n\t\tName=\"" + name +
           "\"\r\n\t\tIdentifier=\"{8A9A2F80-6887-11D3-842E-00500484" +
           QByteArray::number(1000 + index % 9000) +
           "}\"\r\n\t\t>\r\n\t\t<Directories\r\n\t\t\tInclude=\"$(VCInstallDir)ce\\include;" +
           sdkDir + "\\include\\ARMV4I;" + sdkDir +
           "\\include;$(VCInstallDir)ce\\atlmfc\\include;\"\r\n\t\t\tLibrary=\"" + sdkDir +
           "\\lib\\ARMV4I;$(VCInstallDir)ce\\atlmfc\\lib\\ARMV4I;$(VCInstallDir)ce\\lib\\ARMV4I;"
           "\"\r\n"
           "\t\t\tPath=\"$(VCInstallDir)ce\\bin\\x86_arm;$(VCInstallDir)bin;$(VSInstallDir)"
           "Common7\\Tools;"
           "$(VSInstallDir)Common7\\IDE;$(VSInstallDir);$(FrameworkSDKDir)bin;$(PATH);\"\r\n"
           "\t\t\tReference=\"$(VCInstallDir)ce\\lib\\ARMV4I;\"\r\n"
           "\t\t\tSource=\"$(VCInstallDir)ce\\crt\\src;\"\r\n\t\t/"
           ">\r\n\t\t<PlatformData>\r\n\t\t\t<PlatformName>" +
           name +
           "</PlatformName>\r\n\t\t\t<OSMajorVersion>5</OSMajorVersion>\r\n"
           "\t\t\t<OSMinorVersion>01</OSMinorVersion>\r\n\t\t\t<UISymbol>WIN32_PLATFORM_PSPC</"
           "UISymbol>\r\n"
           "\t\t\t<SDKID>{8A9A2F80-6887-11D3-842E-005004848CBA}</SDKID>\r\n\t\t\t<Macros>\r\n"
           "\t\t\t\t<Macro Name=\"CEVER\" Value=\"0x501\"/>\r\n\t\t\t</Macros>\r\n"
           "\t\t</PlatformData>\r\n\t</Platform>\r\n";
}

} // namespace

void writeGeneratedConfiguration(QIODevice &out, const GeneratedConfiguration &shape) {
    out.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<VCPlatformConfigurationFile\r\n"
              "\tVersion=\"9.00\"\r\n\t>\r\n");
    const QByteArray comment =
        "\t<!-- " + QByteArray(1000, 'c') + " -->\r\n"; // about 1 KiB, as a real comment is small
    for (int index = 1; index <= shape.sdkCount; ++index) {
        out.write(platform(index));
        if (index == 1) {
            // Padding is rounded up to whole comments of 1012 bytes: a request for 2000 writes
            // two, 2024 bytes in all, and zero writes none.
            for (qint64 written = 0; written < shape.commentBytes; written += comment.size())
                out.write(comment);
        }
    }
    out.write("</VCPlatformConfigurationFile>\r\n");
}

QByteArray generatedConfiguration(const GeneratedConfiguration &shape) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeGeneratedConfiguration(buffer, shape);
    return buffer.data();
}
