// The design's faces named by their installed stand-ins: the same face, the same widths as
// Qt's own search with the stand-ins as substitutes finds.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

#include "settings/DesignFont.h"

namespace {

TEST(DesignFace, NamesAnInstalledFaceThatDrawsAsQtsSearchWould) {
    const QStringList installed = QFontDatabase::families();
    // Umlauts, the ellipsis and the dash are in the text so that the width comparison also covers
    // characters beyond plain ASCII.
    const QString text = QStringLiteral("Reduzierwert 2 ÄÖÜ äöüß 0123456789 (…)");
    for (const char* name : {"Tahoma", "Arial", "Verdana", "Courier New"}) {
        const QString face = QString::fromLatin1(name);
        SCOPED_TRACE(name);
        const QString chosen = DesignFace(face);
        EXPECT_TRUE(installed.contains(chosen, Qt::CaseInsensitive)) << chosen.toStdString();
        if (installed.contains(face, Qt::CaseInsensitive)) {
            EXPECT_EQ(chosen, face);
        }
        // What the program did before: the design's name, with the stand-ins as substitutes.
        QFont::insertSubstitutions(face, DesignFaceStandIns(face));
        for (const int pixels : {9, 11, 13, 16}) {
            for (const bool bold : {false, true}) {
                // Both fonts are built while the substitutions are in place, so `searched` may
                // resolve through them.
                QFont searched(face), named(DesignFace(face));
                for (QFont* f : {&searched, &named}) {
                    f->setPixelSize(pixels);
                    f->setBold(bold);
                    // Italic follows bold, so each size is tried in two styles, not four: 8
                    // comparisons for a face.
                    f->setItalic(bold);
                }
                // QFontInfo reports the family really matched, where QFont::family() would only
                // repeat the name asked for.
                EXPECT_EQ(QFontInfo(named).family(), QFontInfo(searched).family());
                EXPECT_EQ(QFontMetrics(named).horizontalAdvance(text),
                          QFontMetrics(searched).horizontalAdvance(text))
                    << pixels << (bold ? " bold italic" : "");
            }
        }
        // Qt keeps substitutions for the whole process; left in place, they would reach later
        // tests.
        QFont::removeSubstitutions(face);
    }
}

TEST(DesignFace, KeepsAFaceWithoutStandInsAndGivesThePointSize) {
    EXPECT_EQ(DesignFace(QStringLiteral("No Such Face Kx")), QStringLiteral("No Such Face Kx"));
    EXPECT_TRUE(DesignFaceStandIns(QStringLiteral("No Such Face Kx")).isEmpty());
    // The lower-case name shows that the lookup ignores case; value(0) turns an empty list into a
    // failed comparison instead of an invalid access.
    EXPECT_EQ(DesignFaceStandIns(QStringLiteral("arial")).value(0),
              QStringLiteral("Liberation Sans"));
    const QFont f = DesignFont(QStringLiteral("Tahoma"), 8);
    EXPECT_EQ(f.pointSize(), 8);
    EXPECT_EQ(f.family(), DesignFace(QStringLiteral("Tahoma")));
}

}  // namespace
