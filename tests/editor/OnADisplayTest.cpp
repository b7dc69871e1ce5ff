// The editor's own windows on a real desktop: the about box, the theme menu it
// leads to, and the theme window placed beside the plug-in window. Run by
// CTest under an Xvfb server of their own.
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "Theme.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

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
} // namespace
