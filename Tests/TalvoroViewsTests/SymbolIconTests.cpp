/*
 * Renders a list of symbol names to images and checks that they differ from the drawing of an
 * unknown name and from one another, comparing pixels.
 */
#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

#include "TalvoroViews/ViewSupport.h"
#include "TalvoroViewsTests/ViewTestSupport.h"

namespace talvoro::views {
namespace {

class SymbolIconTest : public testing::ViewTest {};

TEST_F(SymbolIconTest, EverySymbolOfThePagesAndTheMenuBarHasADrawingOfItsOwn) {
    const char* symbols[] = {"checkmark.circle.fill",
                             "circle",
                             "info.circle",
                             "sparkles",
                             "minus.circle",
                             "arrow.right",
                             "doc.on.doc",
                             "waveform",
                             "waveform.circle.fill",
                             "ellipsis.circle",
                             "exclamationmark.triangle",
                             "arrow.down.circle",
                             "checklist",
                             "character.book.closed",
                             "clock",
                             "gearshape",
                             "talvoro"};
    // Colour and size stay fixed, so two images can differ only through the symbol name.
    const auto image = [](const char* symbol) {
        return symbolIcon(symbol, Qt::black, 22).pixmap(22, 22).toImage();
    };
    // The reference for a missing drawing: a listed name that yields these same pixels has none of
    // its own.
    const QImage unknown = image("no.such.symbol");
    QSet<QByteArray> drawings;
    for (const char* symbol : symbols) {
        const QImage drawn = image(symbol);
        EXPECT_NE(drawn, unknown) << symbol << " falls back to the square";
        // This QByteArray constructor copies the pixels, so the set's entries outlive the image,
        // which is gone after this pass.
        drawings.insert(QByteArray(reinterpret_cast<const char*>(drawn.constBits()),
                                   static_cast<int>(drawn.sizeInBytes())));
    }
    // Equal drawings collapse into one entry: if two of the 17 names looked alike, the set would
    // hold 16. A name listed twice fails the same way.
    EXPECT_EQ(drawings.size(), static_cast<int>(std::size(symbols))) << "each looks different";
}

}  // namespace
}  // namespace talvoro::views
