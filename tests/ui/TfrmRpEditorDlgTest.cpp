// The relay program editor: the text read into the editors and written back, the time and
// repetition validators, the sequence count, OK's checks, and what a text it cannot read gives.

#include "ui/dialogs/TfrmRpEditorDlg.h"
#include "data/TdmMain.h"
#include "platform/TLanguageManager.h"
#include "support/TLogCapture.h"
#include "ui/UiTestSupport.h"
#include "ui/dialogs/CreateForm.h"
#include "ui/dialogs/TRelayProgram.h"
#include "ui/widgets/TFieldBinding.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// ---------------------------------------------------------------------------------------------
// The text form

struct TTextCase
{
    const char* name;
    TRPType type;
    const char* text;
    bool readable;
};

class RelayProgramTextCases : public testing::TestWithParam<TTextCase>
{
};

// A readable text is written back byte for byte; an unreadable one leaves the value alone.
TEST_P(RelayProgramTextCases, ReadsAndWritesBack)
{
    const TTextCase& c = GetParam();
    TRelayProgramValue value = RelayProgramText::Defaults(c.type);
    const TRelayProgramValue before = value;
    QString error;
    EXPECT_EQ(RelayProgramText::Parse(c.type, c.text, value, &error), c.readable) << error.toStdString();
    if (c.readable)
        EXPECT_EQ(RelayProgramText::Build(value), QString(c.text));
    else
    {
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(value, before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RelayProgramTextCases,
    testing::Values(TTextCase{"Mono", rptMono, "mono, 1500", true},
                    TTextCase{"OnePulseSequence", rptPulse, "pulse, 10 100 1 5", true},
                    TTextCase{"ThreeSequences", rptPulse, "pulse, 10 100 1 5, 5 5 10 3600000, 7 8 2 9", true},
                    // Larger than 32 bits: read and written whole, for the range check to refuse.
                    TTextCase{"MonoBeyond32Bits", rptMono, "mono, 216000000000", true},
                    TTextCase{"MonoWithoutNumber", rptMono, "mono, abc", false},
                    TTextCase{"MonoNegative", rptMono, "mono, -5", false},
                    TTextCase{"MonoWithoutParameters", rptMono, "mono", false},
                    TTextCase{"ThreeNumbers", rptPulse, "pulse, 10 100 1", false},
                    TTextCase{"FiveNumbers", rptPulse, "pulse, 10 100 1 5 6", false},
                    TTextCase{"FourSequences", rptPulse, "pulse, 1 2 3 4, 1 2 3 4, 1 2 3 4, 1 2 3 4", false},
                    TTextCase{"EmptySequence", rptPulse, "pulse, 10 100 1 5,", false},
                    TTextCase{"Letters", rptPulse, "pulse, 10 x 1 5", false},
                    TTextCase{"Decimal", rptPulse, "pulse, 10 1.5 1 5", false},
                    TTextCase{"Beyond64Bits", rptMono, "mono, 99999999999999999999", false}),
    [](const testing::TestParamInfo<TTextCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The dialog

// The main data module's unit lists, the message box and the editor, made once per test.
class RpEditorFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Dm = std::make_unique<TdmMain>();
        dmMain = m_Dm.get();
        m_Dm->DoAfterCreated();
        m_Dm->Localize(); // the unit lists
        m_Messages = std::make_unique<TMessageDialogFixture>();
        CreateForm(frmRpEditorDlg, nullptr);
    }
    void TearDown() override
    {
        delete frmRpEditorDlg;
        m_Messages.reset();
        dmMain = nullptr;
        m_Dm.reset();
    }

    // Opens the editor, runs act inside its modal loop and answers every message box (expecting
    // messages of them); when act leaves the editor open, it is cancelled (stayedOpen tells).
    QString Run(const QString& type, const QString& text, const std::function<void(TfrmRpEditorDlg&)>& act,
                int messages = 0)
    {
        const size_t before = shown.size();
        stayedOpen = false;
        TfrmBaseDlg::QueueModalScript([this, act](TfrmBaseDlg& dialog) {
            auto& editor = static_cast<TfrmRpEditorDlg&>(dialog);
            act(editor);
            if (editor.isVisible())
            {
                stayedOpen = true;
                QTest::mouseClick(editor.CloseButton(), Qt::LeftButton);
            }
        });
        // A box more than expected is answered too, so that a failing case ends.
        for (int i = 0; i < messages + 3; ++i)
            TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
        const QString result = frmRpEditorDlg->GetRpValue(nullptr, type, text);
        EXPECT_EQ(shown.size() - before, size_t(messages)) << text.toStdString();
        TfrmBaseDlg::ClearModalScripts();
        return result;
    }

    static void Ok(TfrmRpEditorDlg& editor) { QTest::mouseClick(editor.OkButton(), Qt::LeftButton); }
    // Types text into an editor in place of what it holds and leaves it (its validator runs).
    static void Type(TfrmRpEditorDlg& editor, QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        editor.ValidateEdit(edit);
    }
    // Picks a unit as the user does.
    static void Pick(TLookupCombo* unit, int id)
    {
        unit->setCurrentIndex(unit->findText(TdmMainUnitName(id)));
        emit unit->activated(unit->currentIndex());
    }
    static QString TdmMainUnitName(int id) { return LangText(id == 1 ? "Millisecond" : id == 2 ? "Second" : "Minute"); }
    static QString Shown(QLineEdit* edit, TLookupCombo* unit)
    {
        return edit->text() + " " + (unit->KeyValue().isValid() ? unit->KeyValue().toString() : QString("-"));
    }

    std::unique_ptr<TdmMain> m_Dm;
    std::unique_ptr<TMessageDialogFixture> m_Messages;
    std::vector<TShownMessage> shown;
    bool stayedOpen = false;
};

// A monostable time opens in the largest unit that divides it and comes back as it was.
TEST_F(RpEditorFixture, MonostableTimesOpenInTheirLargestUnit)
{
    const std::pair<const char*, const char*> cases[] = {
        {"mono, 120000", "2 3"}, {"mono, 1500", "1500 1"}, {"mono, 3000", "3 2"}};
    for (const auto& [text, expected] : cases)
    {
        QString opened;
        EXPECT_EQ(Run("mono", text,
                      [&](TfrmRpEditorDlg& e) {
                          opened = Shown(e.MonoValue(), e.MonoUnit());
                          EXPECT_TRUE(e.findChild<QGroupBox*>("lgMono")->isVisible());
                          EXPECT_FALSE(e.findChild<QGroupBox*>("lgPulse")->isVisible());
                          Ok(e);
                      }),
                  text);
        EXPECT_EQ(opened, expected) << text;
    }
    EXPECT_TRUE(shown.empty());
}

// One sequence opens as written, the others off and empty; OK without a change gives the text back.
TEST_F(RpEditorFixture, APulseTextComesBackByteForByte)
{
    EXPECT_EQ(Run("pulse", "pulse, 10 100 1 5",
                  [](TfrmRpEditorDlg& e) {
                      EXPECT_TRUE(e.CountButton(1)->isChecked());
                      EXPECT_EQ(Shown(e.OnEdit(0), e.OnUnit(0)), "10 1");
                      EXPECT_EQ(Shown(e.OffEdit(0), e.OffUnit(0)), "100 1");
                      EXPECT_EQ(e.RepeatEdit(0)->text(), "1");
                      EXPECT_EQ(Shown(e.PauseEdit(0), e.PauseUnit(0)), "5 1");
                      EXPECT_FALSE(e.SequenceGroup(1)->isEnabled());
                      EXPECT_FALSE(e.SequenceGroup(2)->isEnabled());
                      Ok(e);
                  }),
              "pulse, 10 100 1 5");
    EXPECT_FALSE(stayedOpen);
}

// Switching to three sequences fills the new ones with 5 ms / 5 ms / 1 / 5 ms; back to one clears
// them, and they are not written.
TEST_F(RpEditorFixture, SequenceCountFillsAndClears)
{
    EXPECT_EQ(Run("pulse", "pulse, 10 100 1 5",
                  [](TfrmRpEditorDlg& e) {
                      e.CountButton(3)->click();
                      for (int seq : {1, 2})
                      {
                          EXPECT_TRUE(e.SequenceGroup(seq)->isEnabled());
                          EXPECT_EQ(Shown(e.OnEdit(seq), e.OnUnit(seq)) + " " + Shown(e.OffEdit(seq), e.OffUnit(seq)) +
                                        " " + e.RepeatEdit(seq)->text() + " " +
                                        Shown(e.PauseEdit(seq), e.PauseUnit(seq)),
                                    "5 1 5 1 1 5 1");
                      }
                      Ok(e);
                  }),
              "pulse, 10 100 1 5, 5 5 1 5, 5 5 1 5");
    EXPECT_EQ(Run("pulse", "pulse, 10 100 1 5, 20 20 2 20, 30 30 3 30",
                  [](TfrmRpEditorDlg& e) {
                      e.CountButton(1)->click();
                      for (int seq : {1, 2})
                      {
                          EXPECT_FALSE(e.SequenceGroup(seq)->isEnabled());
                          EXPECT_EQ(Shown(e.OnEdit(seq), e.OnUnit(seq)) + e.RepeatEdit(seq)->text(), " -");
                      }
                      Ok(e);
                  }),
              "pulse, 10 100 1 5");
}

// A time outside 5 ms .. one hour is corrected with the message, the unit now chosen counting:
// 0 minutes gives 5 ms, 61 minutes 60 minutes, 120 ms switched to minutes 60 minutes, and a
// quantity whose milliseconds pass 32 bits is out of range too.
TEST_F(RpEditorFixture, TimesOutOfRangeAreCorrectedWithTheMessage)
{
    struct TCase
    {
        const char* text;
        std::function<void(TfrmRpEditorDlg&)> act;
        const char* result;
    };
    const TCase cases[] = {
        {"mono, 60000", [](TfrmRpEditorDlg& e) { Type(e, e.MonoValue(), "0"); }, "mono, 5"},
        {"mono, 60000", [](TfrmRpEditorDlg& e) { Type(e, e.MonoValue(), "61"); }, "mono, 3600000"},
        {"mono, 120", [](TfrmRpEditorDlg& e) { Pick(e.MonoUnit(), 3); }, "mono, 3600000"},
        {"mono, 60000", [](TfrmRpEditorDlg& e) { Type(e, e.MonoValue(), "3600000"); }, "mono, 3600000"},
        {"pulse, 10 100 1 5",
         [](TfrmRpEditorDlg& e) {
             Pick(e.PauseUnit(0), 3);
             Type(e, e.PauseEdit(0), "0");
         },
         "pulse, 10 100 1 5"},
    };
    for (const TCase& c : cases)
    {
        shown.clear();
        const QString type = QString(c.text).section(',', 0, 0);
        EXPECT_EQ(Run(
                      type, c.text,
                      [&](TfrmRpEditorDlg& e) {
                          c.act(e);
                          Ok(e);
                      },
                      1),
                  c.result)
            << c.text;
        ASSERT_EQ(shown.size(), 1u) << c.text;
        EXPECT_EQ(shown[0].type, mtInformation);
        EXPECT_EQ(shown[0].text, LangText("TimePeriodValidationError"));
    }
}

// A unit change within the range passes without a message.
TEST_F(RpEditorFixture, AUnitChangeInRangePasses)
{
    EXPECT_EQ(Run("mono", "mono, 1500",
                  [](TfrmRpEditorDlg& e) {
                      Pick(e.MonoUnit(), 2);
                      Type(e, e.MonoValue(), "2");
                      Ok(e);
                  }),
              "mono, 2000");
    EXPECT_TRUE(shown.empty());
}

// Repetition counts are clamped to 1..10 without a message.
TEST_F(RpEditorFixture, RepetitionsAreClampedSilently)
{
    EXPECT_EQ(Run("pulse", "pulse, 10 100 1 5, 10 100 1 5",
                  [](TfrmRpEditorDlg& e) {
                      Type(e, e.RepeatEdit(0), "12");
                      EXPECT_EQ(e.RepeatEdit(0)->text(), "10");
                      Type(e, e.RepeatEdit(1), "0");
                      EXPECT_EQ(e.RepeatEdit(1)->text(), "1");
                      Ok(e);
                  }),
              "pulse, 10 100 10 5, 10 100 1 5");
    EXPECT_TRUE(shown.empty());
}

// OK checks every shown time: a stored program with a time out of range, or a sequence without
// its times, keeps the dialog open with the message, and the stored text stays.
TEST_F(RpEditorFixture, OkRefusesTimesOutOfRange)
{
    struct TCase
    {
        const char* type;
        const char* text;
        const char* message;
        TMessageType kind;
    };
    const TCase cases[] = {
        {"mono", "mono, 0", "TimePeriodValidationError", mtInformation},
        {"mono", "mono, 3600001", "TimePeriodValidationError", mtInformation},
        {"pulse", "pulse, 10 100 1 4000000", "TimePeriodValidationError", mtInformation},
        {"pulse", "pulse, 10 100 1 5, 10 100 1 216000000000", "TimePeriodValidationError", mtInformation},
    };
    for (const TCase& c : cases)
    {
        shown.clear();
        EXPECT_EQ(Run(c.type, c.text, &RpEditorFixture::Ok, 1), c.text);
        EXPECT_TRUE(stayedOpen) << c.text;
        ASSERT_EQ(shown.size(), 1u) << c.text;
        EXPECT_EQ(shown[0].text, LangText(c.message)) << c.text;
        EXPECT_EQ(shown[0].type, c.kind);
    }
    // An emptied time of the second sequence.
    shown.clear();
    EXPECT_EQ(Run(
                  "pulse", "pulse, 10 100 1 5, 10 100 1 5",
                  [](TfrmRpEditorDlg& e) {
                      e.OffEdit(1)->clear();
                      Ok(e);
                  },
                  1),
              "pulse, 10 100 1 5, 10 100 1 5");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, mtWarning);
    EXPECT_EQ(shown[0].text, LangText("SecondSeqRequired"));
}

// A stored text the editor cannot read opens with the defaults and is logged; cancel keeps it,
// OK writes the defaults.
TEST_F(RpEditorFixture, UnreadableTextsOpenWithDefaults)
{
    TLogCapture log;
    const std::pair<const char*, const char*> cases[] = {
        {"mono", "mono, abc"},
        {"pulse", "pulse, 10 100 1"},
        {"pulse", "pulse, 1 2 3 4, 1 2 3 4, 1 2 3 4, 1 2 3 4"},
        {"pulse", "pulse, 10 x 1 5"},
    };
    for (const auto& [type, text] : cases)
    {
        log.Clear();
        QString opened;
        EXPECT_EQ(Run(type, text,
                      [&, type = type](TfrmRpEditorDlg& e) {
                          opened = QString(type) == "mono"
                                       ? Shown(e.MonoValue(), e.MonoUnit())
                                       : Shown(e.OnEdit(0), e.OnUnit(0)) + " " + Shown(e.OffEdit(0), e.OffUnit(0)) +
                                             " " + e.RepeatEdit(0)->text() + " " +
                                             Shown(e.PauseEdit(0), e.PauseUnit(0)) + " " +
                                             QString::number(e.SequenceCount());
                          QTest::mouseClick(e.CloseButton(), Qt::LeftButton);
                      }),
                  text);
        EXPECT_EQ(opened, QString(type) == "mono" ? "5 1" : "5 1 5 1 1 5 1 1") << text;
        EXPECT_EQ(log.Lines("GetRpValue (frmRpEditorDlg)", "cannot be read").size(), 1) << text;
    }
    EXPECT_EQ(Run("pulse", "pulse, 10 100 1", &RpEditorFixture::Ok), "pulse, 5 5 1 5");
}

// The editor is reused: after a three-sequence text, a one-sequence text shows nothing of it.
TEST_F(RpEditorFixture, ReuseAfterThreeSequences)
{
    EXPECT_EQ(Run("pulse", "pulse, 10 10 2 10, 20 20 3 20, 30 30 4 30",
                  [](TfrmRpEditorDlg& e) { QTest::mouseClick(e.CloseButton(), Qt::LeftButton); }),
              "pulse, 10 10 2 10, 20 20 3 20, 30 30 4 30");
    EXPECT_EQ(Run("pulse", "pulse, 10 100 1 5",
                  [](TfrmRpEditorDlg& e) {
                      EXPECT_TRUE(e.CountButton(1)->isChecked());
                      for (int seq : {1, 2})
                          EXPECT_TRUE(e.OnEdit(seq)->text().isEmpty() && e.RepeatEdit(seq)->text().isEmpty());
                      // Turned on again, the sequences start from the defaults.
                      e.CountButton(2)->click();
                      Ok(e);
                  }),
              "pulse, 10 100 1 5, 5 5 1 5");
}

// Keys that would make a number other than an unsigned whole one never reach a time edit.
TEST_F(RpEditorFixture, OnlyWholeNumbersCanBeTyped)
{
    EXPECT_EQ(Run("mono", "mono, 1500",
                  [](TfrmRpEditorDlg& e) {
                      e.MonoValue()->setFocus();
                      e.MonoValue()->clear();
                      QTest::keyClicks(e.MonoValue(), "-2e,5.0x");
                      EXPECT_EQ(e.MonoValue()->text(), "250");
                      Ok(e);
                  }),
              "mono, 250");
}
} // namespace
