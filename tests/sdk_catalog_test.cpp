/*
 * Checks how an SdkCatalog finds a configuration through VCInstallDir and VSInstallDir, lists its
 * SDKs and expands one of them. The fixture builds a small installation below a temporary
 * directory and points both variables at it; a test then changes the variables or the file, calls
 * scan() and looks at the result and at sdks(). The working directory and the environment belong
 * to the whole process, so they are set before each fixture test and undone after it. The last
 * test reads a configuration from memory instead.
 */
#include "discovery/sdk_catalog.h"

#include "qt_printers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace fenwyn;

namespace {

// Each list leans on a different variable, so a wrong result shows which replacement failed:
// Include on VCInstallDir, Library on VSInstallDir, Path on $(PATH), which is to come out as
// %PATH%.
const char kConfiguration[] =
    "<VCPlatformConfigurationFile><Platform><Directories Include=\"$(VCInstallDir)ce\\include\" "
    "Library=\"$(VSInstallDir)lib\" Path=\"$(PATH)\"/><PlatformName>Only</PlatformName>"
    "</Platform></VCPlatformConfigurationFile>";

// An installation below a temporary directory, which is also the working directory,
// so that the environment can name it by a relative Windows path.
class InstalledCatalog : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(installation.isValid());
        // The paths below, in writeConfiguration() and in the two variables are relative, so this
        // has to come before them.
        ASSERT_TRUE(QDir::setCurrent(installation.path()));
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("VS/VC/vcpackages")));
        writeConfiguration(kConfiguration);
        qputenv("VCInstallDir", QByteArray("VS\\VC"));
        qputenv("VSInstallDir", QByteArray("VS\\"));
        // Qt can end the process at a warning while this is set.
        qunsetenv("QT_FATAL_WARNINGS");
    }
    void TearDown() override {
        qunsetenv("VCInstallDir");
        qunsetenv("VSInstallDir");
        // The QTemporaryDir member deletes its directory after TearDown, and Windows does not
        // delete a directory that is still some process's working directory.
        ASSERT_TRUE(QDir::setCurrent(QDir::rootPath()));
    }
    static void writeConfiguration(const QByteArray &bytes) {
        // WriteOnly truncates, so a shorter or empty second configuration leaves nothing of the
        // first behind; the destructor closes the file before a scan reads it.
        QFile config(QStringLiteral("VS/VC/vcpackages/WCE.VCPlatform.config"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(bytes);
    }
    QTemporaryDir installation;
    SdkCatalog catalog;
};

TEST_F(InstalledCatalog, FindsTheConfigurationThroughTheEnvironment) {
    ASSERT_TRUE(catalog.scan().foundSdks);
    const QList<SdkEntry> entries = catalog.sdks();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.at(0).platformName, QStringLiteral("Only"));
    // Kept as the configuration writes them, and made usable with the directories found.
    EXPECT_EQ(entries.at(0).includeList, QStringLiteral("$(VCInstallDir)ce\\include"));
    const SdkEntry usable = catalog.expanded(entries.at(0));
    EXPECT_EQ(usable.platformName, QStringLiteral("Only"));
    EXPECT_EQ(usable.includeList, QStringLiteral("VS\\VC\\ce\\include"));
    EXPECT_EQ(usable.libraryList, QStringLiteral("VS\\lib"));
    EXPECT_EQ(usable.pathList, QStringLiteral("%PATH%"));
}

TEST_F(InstalledCatalog, ATrailingSeparatorChangesNothing) {
    qputenv("VCInstallDir", QByteArray("VS\\VC\\"));
    qputenv("VSInstallDir", QByteArray("VS"));
    ASSERT_TRUE(catalog.scan().foundSdks);
    const SdkEntry usable = catalog.expanded(catalog.sdks().at(0));
    EXPECT_EQ(usable.includeList, QStringLiteral("VS\\VC\\ce\\include"));
    EXPECT_EQ(usable.libraryList, QStringLiteral("VS\\lib"));
}

TEST_F(InstalledCatalog, AnAbsoluteDirectoryWorksToo) {
    const QString vcDir = installation.path() + QStringLiteral("/VS/VC");
    qputenv("VCInstallDir", vcDir.toLocal8Bit());
    ASSERT_TRUE(catalog.scan().foundSdks);
    EXPECT_EQ(catalog.expanded(catalog.sdks().at(0)).includeList,
              QString(vcDir + QStringLiteral("/ce/include"))
                  .replace(QLatin1Char('/'), QLatin1Char('\\')));
}

TEST_F(InstalledCatalog, FailsSilentlyWhenTheInstallationIsNotThere) {
    struct Case {
        const char *what;
        const char *vcInstallDir; // null: unset
        const char *vsInstallDir;
    } cases[] = {
        {"VCInstallDir unset", nullptr, "VS\\"},
        {"VSInstallDir unset", "VS\\VC", nullptr},
        {"VSInstallDir empty", "VS\\VC", ""},
        {"VCInstallDir empty", "", "VS\\"},
        {"no vcpackages", "VS", "VS\\"},
        {"the file right in VCInstallDir", "VS\\VC\\vcpackages", "VS\\"},
        {"vcpackages is a file", "VS\\VC\\vcpackages\\WCE.VCPlatform.config", "VS\\"},
    };
    for (const Case &c : cases) {
        for (const auto &[name, value] : {std::pair{"VCInstallDir", c.vcInstallDir},
                                          std::pair{"VSInstallDir", c.vsInstallDir}}) {
            // Both variables are set or unset again for each case, since the one before may have
            // removed either. An empty value removes the variable on Windows and leaves it set but
            // empty on Unix.
            if (value == nullptr)
                qunsetenv(name);
            else
                qputenv(name, QByteArray(value));
        }
        const ScanResult result = catalog.scan();
        EXPECT_FALSE(result.foundSdks) << c.what;
        EXPECT_FALSE(result.xmlError.has_value()) << c.what; // nothing for the run to print
        EXPECT_TRUE(catalog.sdks().isEmpty()) << c.what;
    }
}

TEST_F(InstalledCatalog, FailsSilentlyWhenTheFileIsMissingOrUnreadable) {
    ASSERT_TRUE(QFile::remove(QStringLiteral("VS/VC/vcpackages/WCE.VCPlatform.config")));
    const ScanResult missing = catalog.scan();
    EXPECT_FALSE(missing.foundSdks);
    EXPECT_FALSE(missing.xmlError.has_value());
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("VS/VC/vcpackages/WCE.VCPlatform.config")));
    const ScanResult unreadable = catalog.scan(); // a directory of that name cannot be read
    EXPECT_FALSE(unreadable.foundSdks);
    EXPECT_FALSE(unreadable.xmlError.has_value());
}

TEST_F(InstalledCatalog, ASecondScanStartsFromAnEmptyList) {
    ASSERT_TRUE(catalog.scan().foundSdks);
    const QList<SdkEntry> before = catalog.sdks();
    writeConfiguration("<R><Platform><PlatformName>New</PlatformName></Platform></R>");
    ASSERT_TRUE(catalog.scan().foundSdks);
    ASSERT_EQ(catalog.sdks().size(), 1);
    EXPECT_EQ(catalog.sdks().at(0).platformName, QStringLiteral("New"));
    EXPECT_EQ(before.at(0).platformName, QStringLiteral("Only")); // a copy handed out earlier
    // An empty file is not well-formed XML, so the scan fails, and the New entry read before must
    // be gone as well.
    writeConfiguration("");
    EXPECT_FALSE(catalog.scan().foundSdks);
    EXPECT_TRUE(catalog.sdks().isEmpty());
}

TEST(SdkCatalog, StartsEmptyAndHandsOutCopies) {
    SdkCatalog catalog;
    EXPECT_TRUE(catalog.sdks().isEmpty());
    QBuffer device;
    // QBuffer ignores setData() once it is open, so the bytes go in first.
    device.setData("<R><Platform><PlatformName>Only</PlatformName></Platform></R>");
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    ASSERT_TRUE(catalog.readConfiguration(device).foundSdks);
    QList<SdkEntry> copy = catalog.sdks();
    // The non-const access detaches the implicitly shared list, so this and the append reach the
    // copy alone.
    copy[0].platformName = QStringLiteral("changed");
    copy.append(SdkEntry());
    ASSERT_EQ(catalog.sdks().size(), 1);
    EXPECT_EQ(catalog.sdks().at(0).platformName, QStringLiteral("Only"));
}

} // namespace
