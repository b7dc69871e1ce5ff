// The editor's own windows on a real desktop: the about box, the theme menu it
// leads to, the theme window placed beside the plug-in window, and the presets
// menu with its factory sub-menus. Run by CTest under an Xvfb server of their
// own.
#include "FactoryPresets.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "Presets.h"
#include "Theme.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace
{
void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// Runs the message loop until the condition holds, for at most maxMs: a busy
// machine may need longer than usual to open a window.
template <typename Condition>
void pumpUntil (Condition condition, int maxMs)
{
    for (int waited = 0; waited < maxMs && ! condition(); waited += 10)
        pump (10);
}

// Shows a pop-up menu and returns it once it is open on the desktop (menus
// run modally); null when it has not opened. A menu may close again at once
// while the desktop is still settling, so it is shown up to three times.
juce::Component* showMenu (const std::function<void()>& show)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        show();
        for (int wait = 0; wait < 40; ++wait)
        {
            pump (50);
            if (auto* menu = juce::Component::getCurrentlyModalComponent())
                return menu;
        }
        juce::PopupMenu::dismissAllActiveMenus();
    }
    return nullptr;
}

class OnADisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "needs a display (CTest runs this suite under Xvfb)";
        ui::setLangEn (true);
        editor = std::make_unique<TolvexAudioProcessorEditor> (processor);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        pump (100);
    }

    TolvexContent& content() { return editor->content(); }

    TolvexAudioProcessor processor;
    std::unique_ptr<TolvexAudioProcessorEditor> editor;
};

TEST_F (OnADisplay, AboutBoxOffersThemesAndClose)
{
    content().showAbout();
    pump (50);
    auto* box = content().aboutBox();
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isOnDesktop());
    juce::StringArray buttons;
    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.add (button->getButtonText());
    EXPECT_EQ (buttons, juce::StringArray ({ "Themes", "Close" }));
    uitest::snapshot (*box, "about_box");

    content().showAbout(); // already open: nothing happens
    EXPECT_EQ (content().aboutBox(), box);

    box->exitModalState (0);
    pump (50);
    EXPECT_EQ (content().aboutBox(), nullptr);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());

    content().showAbout();
    pump (50);
    content().aboutBox()->exitModalState (5);
    // The theme menu opens as a modal pop-up once the box has gone.
    pumpUntil ([&] { return content().aboutBox() == nullptr
                            && juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; },
               3000);
    EXPECT_EQ (content().aboutBox(), nullptr);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()); // the theme menu was open
    pump (50);
}

TEST_F (OnADisplay, ThemeWindowOpensBesideThePluginWindow)
{
    auto& themes = content().themeHost();
    themes.openThemeEditor();
    pump (100);
    auto* window = themes.window();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_FALSE (window->getScreenBounds().intersects (editor->getScreenBounds()));
    uitest::snapshot (*window, "theme_window_on_desktop");

    const int generation = ui::themeGen.load();
    editor.reset(); // closing the plug-in window takes the theme window with it
    pump (50);
    EXPECT_EQ (ui::themeGen.load(), generation);
}
// The factory presets sit in the presets menu by category, in the interface's
// language, and a loaded one names the PRESETS button. Pictures of the
// editor, the menu and one category's sub-menu in each language.
TEST_F (OnADisplay, PresetsMenuOffersTheFactoryBankInEitherLanguage)
{
    const auto& bank = factory::bank();
    ASSERT_FALSE (bank.empty());
    for (const bool english : { true, false })
    {
        const juce::String lang = english ? "en" : "es";
        ui::setLangEn (english);
        content().retranslate();
        // The longest name of the language, so the picture shows whether it fits.
        const auto longest = std::max_element (bank.begin(), bank.end(), [english] (const auto& a, const auto& b) {
            return a.name (english).length() < b.name (english).length();
        });
        ASSERT_TRUE (presets::load (processor, *longest));
        content().updateButtons();
        pump (100);
        EXPECT_EQ (content().presetsButton().getButtonText(), longest->name (english));
        uitest::snapshot (content(), "factory_preset_loaded_" + lang);

        auto* open = showMenu ([this] { content().showPresetMenu(); });
        ASSERT_NE (open, nullptr);
        uitest::snapshot (*open, "presets_menu_" + lang);
        juce::PopupMenu::dismissAllActiveMenus();
        pump (100);

        // The sub-menu of the category of the loaded preset, shown on its own
        // as it opens beside the menu.
        const auto menu = presets::buildMenu ({});
        juce::PopupMenu* category = nullptr;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().subMenu != nullptr && it.getItem().text == (english ? longest->category->en : juce::String::fromUTF8 (longest->category->es)))
                category = it.getItem().subMenu.get();
        ASSERT_NE (category, nullptr);
        open = showMenu ([this, category] {
            category->showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&content().presetsButton()));
        });
        ASSERT_NE (open, nullptr);
        uitest::snapshot (*open, "presets_submenu_" + lang);
        juce::PopupMenu::dismissAllActiveMenus();
        pump (100);
    }
}
} // namespace

namespace
{
struct TickCounter : TolvexAudioProcessor::TickListener
{
    void tick() override { ++ticks; }
    int ticks = 0;
};
} // namespace

// On screen, the window's frames pace the processor's tick, so the tick adds
// no wake-ups of its own: still about one every 33 ms (frames and timer do
// not both tick). With the window gone, the timer paces it again.
TEST_F (OnADisplay, WindowFramesPaceTheTickUntilTheWindowGoes)
{
    pumpUntil ([this] { return processor.framesPaceTheTick(); }, 2000);
    ASSERT_TRUE (processor.framesPaceTheTick());

    TickCounter counter;
    processor.addTickListener (&counter);
    const double start = juce::Time::getMillisecondCounterHiRes();
    pump (1000);
    const double elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_TRUE (processor.framesPaceTheTick());
    EXPECT_GE (counter.ticks, 5);
    EXPECT_LE (counter.ticks, elapsed / TolvexAudioProcessor::kTickMs + 2.0) << "in " << elapsed << " ms";

    editor.reset();
    pumpUntil ([this] { return ! processor.framesPaceTheTick(); }, 3000);
    EXPECT_FALSE (processor.framesPaceTheTick());
    const int before = counter.ticks;
    pump (500);
    EXPECT_GT (counter.ticks, before); // the timer ticks on its own again
    processor.removeTickListener (&counter);
}

// The tooltip window, which polls the mouse while it exists, is there only
// while the mouse is over the editor.
TEST_F (OnADisplay, TooltipWindowOnlyWhileTheMouseIsOverTheEditor)
{
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    // The pointer goes there, and the window hears of it at once (the
    // window system's own report may come later or not at all).
    const auto moveTo = [peer] (juce::Point<float> inPeer) {
        juce::Desktop::setMousePosition (peer->localToGlobal (inPeer).roundToInt());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, {}, 0.0f, 0.0f,
                                juce::Time::currentTimeMillis());
    };
    const auto centreOf = [peer] (juce::Component& c) {
        return peer->getComponent().getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat());
    };
    const auto moveAway = [&] {
        moveTo (peer->getComponent().getLocalBounds().getBottomRight().toFloat() + juce::Point<float> (200.0f, 200.0f));
    };
    moveAway();
    pump (100);
    EXPECT_EQ (content().tooltipWindow(), nullptr);

    moveTo (centreOf (content().presetsButton()));
    pump (100);
    ASSERT_NE (content().tooltipWindow(), nullptr);
    // From one child to another it stays.
    moveTo (centreOf (content().languageButton()));
    pump (100);
    EXPECT_NE (content().tooltipWindow(), nullptr);

    moveAway();
    pump (100);
    EXPECT_EQ (content().tooltipWindow(), nullptr);
}
