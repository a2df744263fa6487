// The installation and its configuration: where the variables lead the tool, what it
// says when nothing is there or the file is not well formed, and how every byte of the
// file reaches the names and lists.
#include "end_to_end.h"
#include "qt_printers.h"

#include <QDir>
#include <QFile>

#include <string>

namespace {

class Fenwyn : public ToolTest {
protected:
    Fenwyn() : ToolTest(configurationOf(futurePlatform())) {}
};

// Where VCInstallDir may point, as each host's file system takes it. Each place gets
// its own copy of the configuration.
TEST_F(Fenwyn, FindsTheInstallationWhereverTheVariableNamesIt) {
    struct Place {
        std::string vcInstallDir;
        const char *directory; // below the working directory
    };
    const std::string here = home.nativePath();
    std::vector<Place> places;
    if (kWindowsHost) {
        places = {
            {here + "\\Inst1\\VC\\", "Inst1/VC/vcpackages"}, // a drive, absolute
            {"Inst2\\VC", "Inst2/VC/vcpackages"},            // relative
            {QDir::fromNativeSeparators(QString::fromStdString(here)).toStdString() + "/Inst3/VC/",
             "Inst3/VC/vcpackages"},                 // forward slashes
            {"Inst4\\VC\\", "Inst4/VC/VCPackages"}}; // file names ignore case
    } else {
        places = {{"D:\\Inst1\\VC\\", "D:/Inst1/VC/vcpackages"}, // no drive letter mapping
                  {here + "/Inst2/VC\\", "Inst2/VC/vcpackages"}, // absolute
                  {"Inst3/VC/", "Inst3/VC/vcpackages"}};
    }
    QFile sample(home.configurationPath());
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray configuration = sample.readAll();
    for (const Place &place : places) {
        SCOPED_TRACE(printers::quoted(place.vcInstallDir));
        const QDir packages(home.directory.filePath(QString::fromLatin1(place.directory)));
        ASSERT_TRUE(QDir().mkpath(packages.path()));
        QFile copy(packages.filePath(QStringLiteral("WCE.VCPlatform.config")));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(configuration);
        copy.close();
        expectRun(run({"-sdk", "Future SDK"},
                      {"VCInstallDir=" + place.vcInstallDir, "VSInstallDir=Tools\\"}, false),
                  {{place.vcInstallDir}, kFutureSettings, 0});
    }
    if (!kWindowsHost) // names are exact here
        expectRun(run({"-list"}, {"VCInstallDir=inst3\\VC", "VSInstallDir=x"}, false),
                  {{"-list"}, kNoSdk, kStatusMinusOne});
}

TEST_F(Fenwyn, SaysSoWhenThereIsNoInstallation) {
    const Case cases[] = {{{"-list"}, kNoSdk, kStatusMinusOne},
                          {{"-sdk", "Future SDK"}, kNoSdk, kStatusMinusOne}};
    for (const Case &c : cases) {
        SCOPED_TRACE(printers::words(c.arguments));
        expectRun(run(c.arguments, {}, false), c);
    }
    expectRun(run({"-list"}, {"VSInstallDir="}, false), {{"-list"}, kNoSdk, kStatusMinusOne});
    expectRun(run({"-list"}, {"VCInstallDir=Tools\\VC", "VSInstallDir="}, false),
              {{"-list"}, kNoSdk, kStatusMinusOne});
    expectRun(run({"-list"}, {"VCInstallDir=Tools", "VSInstallDir=Tools"}, false),
              {{"-list"}, kNoSdk, kStatusMinusOne});
    writeConfiguration("");
    expectRun(run({"-list"}), {{"-list"}, kNoSdk, kStatusMinusOne});
}

// One '\' follows each installation directory whether or not its variable ends in one;
// cleaning then makes one of two, except at the start of a list, where a pair stays.
TEST_F(Fenwyn, PutsOneSeparatorAfterEachInstallationDirectory) {
    writeConfiguration("<R>" + platform("VS SDK", "5", "$(VSInstallDir)inc", "l", "p") + "</R>");
    struct Directory {
        const char *vsInstallDir;
        const char *include;
    } directories[] = {
        {"Tools\\", "Tools\\inc"}, {"Tools", "Tools\\inc"}, {"C:", "C:\\inc"},
        {"C:\\", "C:\\inc"},       {"\\", "\\\\inc"},       {"/", "\\\\inc"},
    };
    for (const Directory &d : directories) {
        SCOPED_TRACE(printers::quoted(d.vsInstallDir));
        expectRun(run({"-sdk", "VS SDK"},
                      {"VCInstallDir=Tools\\VC\\", std::string("VSInstallDir=") + d.vsInstallDir},
                      false),
                  {{"-sdk", "VS SDK"},
                   kPleaseSetUp + "PATH=p \nINCLUDE=" + d.include + " \nLIB=l \n",
                   0});
    }
}

TEST_F(Fenwyn, ReportsAMalformedConfigurationBeforeGivingUp) {
    struct ConfigurationCase {
        const char *what;
        QByteArray configuration;
        std::string messages;
    };
    const std::string secondRootLeftOpen =
        "XML ERROR: 2 :  \"Expected '>' or '/', but got '<'.\" \n";
    const ConfigurationCase cases[] = {
        {"a tag mismatch", "<R>\r\n" + platform("A", "5", "i", "l", "p") + "<A></B></R>",
         "XML ERROR: 14 :  \"Opening and ending tag mismatch.\" \n"},
        // the file is read in pieces of 64 KiB: the first ends in the white space after the
        // keyword, and the line breaks that follow it count once
        {"line breaks after a keyword at the end of the first piece",
         "<?xml" + QByteArray(64 * 1024 - 5, ' ') + "\r\r\n\t\n<x>" + QByteArray(70000, 'x'),
         "XML ERROR: 4 :  \"Expected 'version', but got '<'.\" \n"},
        // 64 KiB whole, the first piece ending right before a second root whose name ends
        // in a letter at either end of the alphabet, or is one byte past ASCII, and a CR
        {"a second root named up to an 'a' at the end of the file",
         "<R>" + QByteArray(65522, 'y') + "</R><Ra\r<x>", secondRootLeftOpen},
        {"a second root named up to a 'Z' at the end of the file",
         "<R>" + QByteArray(65522, 'y') + "</R><RZ\r<x>", secondRootLeftOpen},
        {"a second root named by the byte 0xE9 at the end of the file",
         "<R>" + QByteArray(65523, 'y') + "</R><\xe9\r<x>", secondRootLeftOpen},
    };
    for (const ConfigurationCase &c : cases) {
        SCOPED_TRACE(c.what);
        writeConfiguration(c.configuration);
        expectRun(run({"-list"}), {{"-list"}, c.messages + kNoSdk, kStatusMinusOne});
    }
}

// Names and lists come out as the configuration's bytes make them, nothing dropped: to the
// XML reader a raw CR ends a line as CR LF does, and is a line feed in text and a space
// in an attribute; the spaces around a name belong to it.
TEST_F(Fenwyn, KeepsEveryByteOfTheConfiguration) {
    struct ConfigurationCase {
        QByteArray configuration;
        Case run;
    };
    const QByteArray platforms = "<R>" + platform("A\rB", "5", "i", "l", "p") +
                                 platform(" Spaced SDK ", "5", " i ", "l", "a\rb") + "</R>";
    const ConfigurationCase cases[] = {
        {platforms,
         {{"-list"}, "Available SDKs: \nSDK Name: \"A\nB\" \nSDK Name: \" Spaced SDK \" \n", 0}},
        {platforms, {{"-sdk", "A\nB"}, kFutureSettings, 0}},
        {platforms,
         {{"-sdk", " Spaced SDK "}, kPleaseSetUp + "PATH=a b \nINCLUDE= i  \nLIB=l \n", 0}},
        // a one-character segment is a directory like any other, '.' alone excepted
        {"<R>" + platform("Short", "5", "C:\\x\\.\\y", "l", "C:\\x\\-\\y; \\z;C:\\$\\w") + "</R>",
         {{"-sdk", "Short"},
          kPleaseSetUp + "PATH=C:\\x\\-\\y; \\z;C:\\$\\w \nINCLUDE=C:\\x\\y \nLIB=l \n",
          0}},
        {"<R>\r<A>\r\r\n</B></R>",
         {{"-list"},
          "XML ERROR: 4 :  \"Opening and ending tag mismatch.\" \n" + kNoSdk,
          kStatusMinusOne}},
    };
    for (const ConfigurationCase &c : cases) {
        SCOPED_TRACE(printers::excerpt(c.configuration, 40) + " " +
                     printers::words(c.run.arguments));
        writeConfiguration(c.configuration);
        expectRun(run(c.run.arguments), c.run);
    }
}

} // namespace
