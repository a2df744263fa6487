/*
 * Checks that findSdk() matches a name exactly, case and spaces included, takes the first of
 * several equal names and gives null when none matches.
 */
#include "app/sdk_selection.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace fenwyn;

namespace {

SdkEntry named(const char *name, qint32 major) {
    SdkEntry entry;
    entry.platformName = QString::fromLatin1(name);
    entry.osMajorVersion = major;
    return entry;
}

TEST(FindSdk, TakesTheFirstExactMatch) {
    // The major version marks the entry: the two Alphas differ in nothing else, so finding 1 and
    // not 3 shows the first was taken.
    const QList<SdkEntry> entries{named("Alpha", 1), named("Beta", 2), named("Alpha", 3),
                                  named("", 4)};
    struct Case {
        const char *name;
        qint32 foundMajor; // 0: none found
    } cases[] = {
        {"Alpha", 1}, {"Beta", 2}, {"alpha", 0}, {"Alpha ", 0}, {" Alpha", 0}, {"Alph", 0}, {"", 4},
    };
    for (const Case &c : cases) {
        const SdkEntry *found = findSdk(entries, QString::fromLatin1(c.name));
        EXPECT_EQ(found == nullptr ? 0 : found->osMajorVersion, c.foundMajor)
            << printers::quoted(c.name);
    }
    EXPECT_EQ(findSdk({}, QStringLiteral("Alpha")), nullptr);
}

} // namespace
