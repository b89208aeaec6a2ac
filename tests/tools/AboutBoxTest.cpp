// The About box (version text, links, notice) and the link control: its
// colours and underline by state, the hover that ends within 100 ms of the
// mouse leaving, the visited colour after an open, and the beep and message
// when the address cannot be opened.
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "common/ToolHelpers.h"
#include "platform/ui/MessageSink.h"
#include "tools/HyperLink.h"
#include "tools/VeltranoAboutDlg.h"

namespace mb = vl4::ui::mb;

namespace {

// Pixels of the control as drawn that are within a small distance of the colour.
int PixelsNear(QWidget* w, QColor colour) {
    const QImage image = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added up, so text pixels blended far towards the
            // background don't count. The link colours can't be mistaken for each other: blue (0,
            // 0, 238) and purple (85, 26, 139) are 85 + 26 + 99 = 210 apart.
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) < 40)
                ++n;
        }
    return n;
}

// Sends both an enter and a move event straight to the widget, so hovering starts without touching
// the real mouse pointer. sendEvent returns only after the widget has handled the event, so
// callers can check the look at once.
void MoveInto(QWidget* w) {
    const QPointF inside(3, 3);
    QEnterEvent enter(inside, w->mapToGlobal(inside), w->mapToGlobal(inside));
    QApplication::sendEvent(w, &enter);
    QMouseEvent move(QEvent::MouseMove, inside, w->mapToGlobal(inside), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// A press and release of the left button inside the control.
void Click(QWidget* w) {
    const QPointF inside(3, 3);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // On release the left button is the one that changed but is no longer held, hence NoButton
        // in the held set, as in a real release.
        QMouseEvent e(type, inside, w->mapToGlobal(inside), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
}

// Only delivers the event. The hover look ends later, on the link's timer, so callers must wait
// for IsOver to turn false before checking colours.
void Leave(QWidget* w) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
}

// A link on a light panel, as the About box shows them.
struct LinkOnPanel {
    QWidget panel;
    // Owned by the panel, which deletes it as its child.
    CHyperLink* link;
    std::vector<std::string> opened;
    int result = 33;
    LinkOnPanel() {
        panel.setAutoFillBackground(true);
        QPalette p = panel.palette();
        // A light grey far from the blue, red and purple looked for, so the panel itself adds
        // nothing to the pixel counts.
        p.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
        panel.setPalette(p);
        panel.resize(300, 60);
        link = new CHyperLink("Veltrano 4 User Guide", "file:///usr/share/doc/ug4.html", &panel);
        link->move(10, 10);
        // Takes the place of really opening the address: it records each request and returns the
        // code. The result is read at the time of the click, so a test may set it after
        // construction.
        link->SetOpener([this](const std::string& url) {
            opened.push_back(url);
            return result;
        });
        panel.show();
    }
};

}  // namespace

TEST(HyperLink, ColourAndUnderlineFollowHoverAndVisits) {
    LinkOnPanel t;
    CHyperLink* link = t.link;
    const QColor blue(0, 0, 238), red(255, 0, 0), purple(85, 26, 139);
    EXPECT_EQ(link->toolTip(), "file:///usr/share/doc/ug4.html");
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_GT(PixelsNear(link, blue), 0);
    EXPECT_FALSE(link->font().underline());

    MoveInto(link);
    EXPECT_TRUE(link->IsOver());
    EXPECT_TRUE(link->font().underline());
    EXPECT_GT(PixelsNear(link, red), 0);
    // Zero blue pixels shows that the whole text was recoloured, not just part of it.
    EXPECT_EQ(PixelsNear(link, blue), 0);

    // The mouse leaves: the next tick of the 100 ms timer restores the look
    // (waited for, as a busy machine may run that tick late).
    Leave(link);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link->IsOver(); }, vl4::test::kWaitDeadlineMs));
    EXPECT_FALSE(link->font().underline());
    EXPECT_GT(PixelsNear(link, blue), 0);
    EXPECT_EQ(PixelsNear(link, red), 0);

    // Opened once, it stays purple (red again while hovered).
    Click(link);
    // Exactly one entry: a press and its release together open the address once.
    EXPECT_EQ(t.opened, (std::vector<std::string>{"file:///usr/share/doc/ug4.html"}));
    EXPECT_TRUE(link->IsVisited());
    EXPECT_GT(PixelsNear(link, purple), 0);
    EXPECT_EQ(PixelsNear(link, blue), 0);
    // Hovering takes precedence over the visited colour, which comes back once the mouse has left.
    MoveInto(link);
    EXPECT_GT(PixelsNear(link, red), 0);
    Leave(link);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link->IsOver(); }, vl4::test::kWaitDeadlineMs));
    EXPECT_GT(PixelsNear(link, purple), 0);
}

TEST(HyperLink, UnderlineModes) {
    // Each mode with the underline expected at rest and under the mouse. The resting state is
    // checked again after leaving, so a hover must not change it for good.
    const struct {
        int mode;
        bool idle, hovered;
    } cases[] = {{CHyperLink::kUnderlineHover, false, true},
                 {CHyperLink::kUnderlineAlways, true, true},
                 {CHyperLink::kUnderlineNever, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        LinkOnPanel t;
        // The mode takes effect on the font at once, without waiting for a mouse event.
        t.link->SetUnderline(c.mode);
        EXPECT_EQ(t.link->font().underline(), c.idle);
        MoveInto(t.link);
        EXPECT_EQ(t.link->font().underline(), c.hovered);
        Leave(t.link);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !t.link->IsOver(); }, vl4::test::kWaitDeadlineMs));
        EXPECT_EQ(t.link->font().underline(), c.idle);
    }
}

TEST(HyperLink, AnAddressThatCannotBeOpenedBeepsAndSaysWhy) {
    // Collects messages and beeps in place of real boxes. It is never handed to the link, so it
    // has to exist before the click.
    vl4::ui::ScriptedMessageSink sink;
    // Codes the opener may return and the message for each. 17 has no wording of its own here and
    // falls to the general text that shows the number.
    const struct {
        int result;
        const char* text;
    } cases[] = {
        {2, "Unable to open hyperlink:\n\nThe specified file was not found."},
        {31, "Unable to open hyperlink:\n\nThere is no application associated\nwith the given filename extension."},
        {0, "Unable to open hyperlink:\n\nThe operating system is out\nof memory or resources."},
        {26, "Unable to open hyperlink:\n\nA sharing violation occurred. "},
        {17, "Unable to open hyperlink:\n\nUnknown Error (17) occurred."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        // The sink outlives the cases, so without this the count of one message would fail from
        // the second case on.
        sink.Clear();
        LinkOnPanel t;
        t.result = c.result;
        Click(t.link);
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0].text, c.text);
        EXPECT_EQ(sink.shown[0].style, mb::kOk | mb::kIconWarning);
        EXPECT_EQ(sink.beeps, (std::vector<std::uint32_t>{mb::kIconWarning}));
        // A failed open must not count as a visit, so the link keeps its unvisited blue.
        EXPECT_FALSE(t.link->IsVisited());
        EXPECT_GT(PixelsNear(t.link, QColor(0, 0, 238)), 0);
    }
}

TEST(HyperLink, AnEmptyTextShowsTheAddressAndAnAddressMayComeFromTheText) {
    // With a single argument the text serves as the address as well; an empty text with an address
    // works the other way round.
    CHyperLink fromText("https://example.org/");
    EXPECT_EQ(fromText.GetURL(), "https://example.org/");
    CHyperLink fromUrl("", "https://example.org/x");
    EXPECT_EQ(fromUrl.text(), "https://example.org/x");
    EXPECT_EQ(fromUrl.toolTip(), "https://example.org/x");
}

TEST(AboutBox, VersionTextHasTheProgramAndTheEngineOnTwoLines) {
    // The word STUDIO is dropped together with the space before it, wherever it occurs: "A STUDIO
    // B STUDIO" loses " STUDIO" twice and leaves "A B". "STUDIO 2" has no space in front and stays
    // as it is.
    const struct {
        const char* engine;
        const char* shown;
    } cases[] = {
        {"Rubber Band Library 3.1.2", "Audio Engine Version: Rubber Band Library 3.1.2"},
        {"Engine 3.0 STUDIO", "Audio Engine Version: Engine 3.0"},
        {"A STUDIO B STUDIO", "Audio Engine Version: A B"},
        {"STUDIO 2", "Audio Engine Version: STUDIO 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine);
        VeltranoAboutDlg about(nullptr, "4.0.0", c.engine);
        EXPECT_EQ(about.VersionText(), std::string("Veltrano 4 - Version 4.0.0\r") + c.shown);
        // The text proper separates its two lines with \r, while the label holds \n in the same
        // place.
        EXPECT_EQ(about.VersionLabel()->text().toStdString(), std::string("Veltrano 4 - Version 4.0.0\n") + c.shown);
    }
    // A program without a version still shows the title and " - Version ".
    EXPECT_EQ(AboutVersionText("Veltrano 4", "", "X"), "Veltrano 4 - Version \rAudio Engine Version: X");
}

TEST(AboutBox, CaptionLinksAndNotice) {
    VeltranoAboutDlg about(nullptr, VL4_VERSION_TEXT, "Rubber Band Library 3.1.2");
    EXPECT_EQ(about.windowTitle(), "About Veltrano...");
    // Only the end of each address is compared, since the folder before it depends on where the
    // program lies. The spaces in the path must appear encoded as %20.
    const struct {
        int id;
        const char* text;
        const char* urlEnd;
    } links[] = {{VeltranoAboutDlg::kIdWebsite, "Veltrano 4 User Guide", "/Veltrano%204/ug4.html"},
                 {VeltranoAboutDlg::kIdHelpDesk, "Questions and problems", "/Veltrano%204/ug4.html#help"},
                 {VeltranoAboutDlg::kIdDeveloper, "The Veltrano 4 developers", "/Veltrano%204/ug4.html#credits"}};
    for (const auto& l : links) {
        SCOPED_TRACE(l.id);
        CHyperLink* link = about.Link(l.id);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->text(), l.text);
        EXPECT_TRUE(link->GetURL().startsWith("file:///"));
        EXPECT_TRUE(link->GetURL().endsWith(l.urlEnd)) << link->GetURL().toStdString();
        EXPECT_EQ(link->toolTip(), link->GetURL());
    }
    QPlainTextEdit* notice = about.Notice();
    EXPECT_TRUE(notice->isReadOnly());
    EXPECT_TRUE(notice->toPlainText().startsWith("Veltrano 4 is free software"));
    // The box opens with ten characters selected from the second one on: for "Veltrano 4 is free"
    // that is "eltrano 4 ", with its trailing space.
    EXPECT_EQ(notice->textCursor().selectedText(), notice->toPlainText().mid(1, 10));

    // A picture for a look at the box (VL4_ABOUT_PNG=path).
    if (const char* png = std::getenv("VL4_ABOUT_PNG")) {
        about.show();
        // Runs the event loop for a moment so the box can be laid out and painted before it is
        // grabbed.
        QTest::qWait(50);
        about.grab().save(QString::fromUtf8(png));
    }
}
