/*
 * Builds platform configurations as bytes and runs the tool over them in a home directory.
 * platform() makes one entry and configurationOf() wraps the entries; a derived fixture hands its
 * configuration to the ToolTest constructor, which keeps it until SetUp writes it into the home.
 * Tests then call run or runForOutput and can pass the result to expectRun, while writeFile and
 * names work on the files of that same home.
 */
#include "end_to_end.h"
#include "long_text.h"
#include "qt_printers.h"

#include <QDir>
#include <QFile>

#include <utility>

QByteArray platform(const char *name, const char *major, const QByteArray &include,
                    const QByteArray &library, const QByteArray &path) {
    // The name and the lists go in unescaped, so a caller writes & as &amp;. The name lands twice,
    // in the attribute and in PlatformName.
    return QByteArray("\t<Platform Name=\"") + name + "\">\r\n\t\t<Directories Include=\"" +
           include + "\"\r\n\t\t\tLibrary=\"" + library + "\"\r\n\t\t\tPath=\"" + path +
           "\"\r\n\t\t\tReference=\"\" "
           "Source=\"\"/>\r\n\t\t<PlatformData>\r\n\t\t\t<PlatformName>" +
           name + "</PlatformName>\r\n\t\t\t<OSMajorVersion>" + major +
           "</OSMajorVersion>\r\n\t\t\t<OSMinorVersion>01</OSMinorVersion>\r\n"
           "\t\t\t<Macros><Macro Name=\"CEVER\" Value=\"0x501\"/></Macros>\r\n"
           "\t\t</PlatformData>\r\n\t</Platform>\r\n";
}

QByteArray defaultPlatform() {
    // kDefaultScript follows these lists: the $(PATH); that ends Path stands there as %PATH%,
    // without the last semicolon.
    return platform("Windows Mobile 5.0 Pocket PC SDK (ARMV4I)", "5",
                    "$(VCInstallDir)ce\\include;$(VSInstallDir)"
                    "SmartDevices\\SDK\\PocketPC2005\\include;",
                    "$(VCInstallDir)ce\\lib\\ARMV4I;",
                    "$(VCInstallDir)ce\\bin\\x86_arm;$(VCInstallDir)bin;$(PATH);");
}

QByteArray futurePlatform() {
    return platform("Future SDK", "6", "i", "l", "p");
}

QByteArray configurationOf(const QByteArray &platforms) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<VCPlatformConfigurationFile "
           "Version=\"9.00\">\r\n" +
           platforms + "</VCPlatformConfigurationFile>\r\n";
}

ToolTest::ToolTest(QByteArray sampleConfiguration) : sample(std::move(sampleConfiguration)) {}

void ToolTest::SetUp() {
    ASSERT_TRUE(home.directory.isValid());
    writeConfiguration(sample);
}

ProcessResult ToolTest::runForOutput(std::vector<std::string> arguments,
                                     std::vector<std::string> extra) {
    ProcessResult result = home.run(std::move(arguments), std::move(extra), true);
    // ASSERT would not compile in a function that returns a value; after a failed EXPECT the
    // caller still gets the result.
    EXPECT_EQ(result.signal, 0);
    EXPECT_FALSE(result.timedOut);
    return result;
}

ProcessResult ToolTest::run(std::vector<std::string> arguments, std::vector<std::string> extra,
                            bool prompt) {
    ProcessResult result = home.run(std::move(arguments), std::move(extra), prompt);
    EXPECT_EQ(result.signal, 0);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.standardOutput, "") << "only what is asked for goes to standard output";
    return result;
}

void ToolTest::writeFile(const char *name, const std::string &bytes) const {
    QFile written(home.directory.filePath(QString::fromLatin1(name)));
    // A failure here returns from writeFile only, and the calling test goes on.
    ASSERT_TRUE(written.open(QIODevice::WriteOnly)) << name;
    written.write(bytes.data(), qint64(bytes.size()));
}

Names ToolTest::names(const char *below) const {
    Names sorted;
    // Hidden and System bring in dot files and dangling links, which a plain listing leaves out.
    for (const QString &name :
         QDir(home.directory.filePath(QString::fromLatin1(below)))
             .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDir::Name))
        sorted.push_back(name.toStdString());
    return sorted;
}

void expectRun(const ProcessResult &result, const Case &c) {
    const std::string words = printers::words(c.arguments);
    EXPECT_SAME_TEXT(result.standardError, onStandardError(c.messages)) << words;
    EXPECT_EQ(result.exitStatus, c.exitStatus) << words;
}
