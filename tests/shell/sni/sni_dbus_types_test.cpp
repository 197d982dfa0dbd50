// The D-Bus signatures that the structured types marshal to.
#include "shell/sni/sni_dbus_types.h"

#include <QDBusArgument>
#include <QDBusMetaType>

#include <gtest/gtest.h>

namespace tidepool {
namespace {

TEST(SniDBusTypes, SignaturesMatchTheInterfaces) {
    // Qt knows how to marshal these types only once they are registered; before that
    // typeToSignature has no signature to give for them.
    registerSniDBusTypes();
    struct Case {
        QMetaType type;
        const char* signature;
    };
    const Case cases[] = {
        {QMetaType::fromType<SniPixmapList>(), "a(iiay)"},
        {QMetaType::fromType<SniToolTip>(), "(sa(iiay)ss)"},
        {QMetaType::fromType<MenuNode>(), "(ia{sv}av)"},
        {QMetaType::fromType<DBusMenuItemList>(), "a(ia{sv})"},
        {QMetaType::fromType<DBusMenuItemKeysList>(), "a(ias)"},
        {QMetaType::fromType<DBusMenuEventList>(), "a(isvu)"},
    };
    for (const Case& c : cases) {
        const char* signature = QDBusMetaType::typeToSignature(c.type);
        ASSERT_NE(signature, nullptr) << c.signature;
        EXPECT_STREQ(signature, c.signature);
    }
}

TEST(SniDBusTypes, FilledMenuTreeKeepsTheShapeOfItsSignature) {
    registerSniDBusTypes();
    QDBusArgument argument;
    // Children travel as variants, the av at the end, so the signature stays the same however many
    // there are. Streaming a real tree also runs the operators on filled lists, which the table
    // above does not.
    argument << exportedMenuTree();
    EXPECT_EQ(argument.currentSignature(), "(ia{sv}av)");

    QDBusArgument pixmaps;
    // The first pixmap carries 24 * 15 * 4 = 1440 bytes and the second none; an empty byte array
    // must still count as ay.
    pixmaps << SniPixmapList{{24, 15, QByteArray(24 * 15 * 4, 0)}, {48, 30, {}}};
    EXPECT_EQ(pixmaps.currentSignature(), "a(iiay)");
}

} // namespace
} // namespace tidepool
