#include "MainWindowLookup.h"
#include "MainWindowTestSupport.h"

#include "Common/TApplicationManager.h"
#include "data/TdmAdminPermissions.h"
#include "data/TdmGsmOperators.h"
#include "data/TdmInEvents.h"
#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "data/TdmServiceEvents.h"
#include "data/TdmShemas.h"
#include "data/TdmStatus.h"
#include "data/TdmUevCfg.h"
#include "data/TdmWifi.h"
#include "platform/TMemData.h"
#include "platform/TMemDataModel.h"
#include "platform/TRecordStatus.h"
#include "platform/TSourceTable.h"
#include "registrydb/RegistryTypes.h"
#include "ui/frame/TMainFields.h"
#include "ui/frame/TfrmMain.h"
#include "ui/widgets/TFieldBinding.h"
#include "ui/widgets/TQRCodeGenerator.h"
#include "widgets/TGridColumnChooser.h"

#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace
{
// The main window over the program's forms and data modules, made by start-up's own creation
// (MainWindowTestSupport.h).
class TMainWindowModulesFixture : public testing::Test
{
protected:
    void SetUp() override { m_Parts.MakeWindow(); }

    TfrmMain& Window() { return m_Parts.Window(); }

    // The caption a look-up table gives a key (read through its own model, as a user sees it).
    static QString CaptionOf(TMemData& lookup, const QString& keyField, const QString& key)
    {
        TMemDataModel model(&lookup);
        const int keyColumn = model.ColumnOfField(keyField);
        const int captionColumn = model.ColumnOfField("CAPTION");
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.index(row, keyColumn).data(Qt::EditRole).toString() == key)
                return model.index(row, captionColumn).data().toString();
        return QString();
    }

    // What a grid cell shows: the column's delegate's text for the cell's value.
    QString Shown(const QString& view, int row, const QString& field)
    {
        QTableView* grid = GridNamed(Window(), view);
        QAbstractItemModel* model = grid->model();
        const int column = ViewColumnOfField(model, field);
        const QVariant value = model->index(row, column).data();
        if (auto* lookup = qobject_cast<TLookupColumnDelegate*>(grid->itemDelegateForColumn(column)))
            return lookup->displayText(value, QLocale());
        return value.toString();
    }

    // Moves the focus off an editor, which stores its entry.
    void Leave(QWidget* editor, const char* next)
    {
        editor->clearFocus();
        Window().findChild<QWidget*>(next)->setFocus();
    }

    TMainWindowParts m_Parts;
};
} // namespace

// Every editor of the field table is bound once its table's module exists.
TEST_F(TMainWindowModulesFixture, EveryFieldIsBoundToItsModule)
{
    for (const MainFields::TFieldDef& def : MainFields::Fields())
    {
        if (def.Source == MainFields::TFieldSource::None)
            continue;
        QWidget* editor = Window().findChild<QWidget*>(def.Control);
        ASSERT_NE(editor, nullptr) << def.Control.toStdString();
        if (def.Source == MainFields::TFieldSource::Table)
        {
            EXPECT_EQ(Window().Binder().BoundTable(editor), MainFields::LookupTable(def.Table))
                << def.Control.toStdString();
        }
        EXPECT_EQ(Window().Binder().BoundField(editor), def.Field) << def.Control.toStdString();
    }
}

// The three event grids show their modules' rows, with look-up columns showing captions.
TEST_F(TMainWindowModulesFixture, EventGridsShowTheirModulesRowsWithCaptions)
{
    struct TCase
    {
        const char* View;
        TdmEventTable* Module;
        const char* Field; // a look-up column
        const char* Value; // the key set in the row
        TMemData* Lookup;
        const char* Key;
    };
    const TCase cases[] = {
        {"gtvInEvents", dmInEvents, "CTYPE", "3", &dmInEvents->mdInEventTypes, "ID"},
        {"gtvServiceEvents", dmServiceEvents, "ETYPE", "PWR", &dmServiceEvents->mdErrorTypes, "CODE"},
        {"gtvServiceEvents", dmServiceEvents, "CTYPE", "1", &dmServiceEvents->mdEventTypes, "ID"},
        {"gtvUevCfg", dmUevCfg, "CTYPE", "1", &dmUevCfg->mdEventTypes, "ID"},
        {"gtvUevCfg", dmUevCfg, "RP1.DISPLAY", "mono", &dmMain->mdRpTypes, "ID"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.View) + " " + c.Field);
        TMemData& table = c.Module->Table();
        c.Module->AppendEvent();
        table.FieldByName(c.Field).SetAsString(c.Value);
        c.Module->PostEvent(ssNew);
        QAbstractItemModel* model = GridNamed(Window(), c.View)->model();
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->rowCount(), table.RecordCount());
        ASSERT_GT(model->rowCount(), 0);
        const QString caption = CaptionOf(*c.Lookup, c.Key, c.Value);
        ASSERT_FALSE(caption.isEmpty());
        EXPECT_EQ(Shown(c.View, model->rowCount() - 1, c.Field), caption);
    }
    // A key the look-up lacks shows as it is.
    dmServiceEvents->AppendEvent();
    dmServiceEvents->Table().FieldByName("ECM").SetAsString("XYZ");
    dmServiceEvents->PostEvent(ssNew);
    EXPECT_EQ(Shown("gtvServiceEvents", GridNamed(Window(), "gtvServiceEvents")->model()->rowCount() - 1, "ECM"),
              "XYZ");
}

// The event-grid column rules reach the bound grids: SMS columns follow the SMS numbers.
TEST_F(TMainWindowModulesFixture, EventColumnRulesApplyToTheBoundGrids)
{
    dmMain->mdModuleProperties.Edit();
    dmMain->mdModuleProperties.FieldByName("SMSC2:CFG.PHNR").SetAsString("+3612345");
    dmMain->mdModuleProperties.Post();
    for (const auto& [action, view] : {std::pair<const char*, const char*>{"actInEvents", "gtvInEvents"},
                                       {"actServiceEvents", "gtvServiceEvents"},
                                       {"actUevCfg", "gtvUevCfg"}})
    {
        ActionNamed(Window(), action)->trigger();
        QTableView* grid = GridNamed(Window(), view);
        auto* model = SourceTable(grid->model());
        ASSERT_NE(model, nullptr) << view;
        EXPECT_FALSE(grid->isColumnHidden(model->ColumnOfField("S2"))) << view;
        EXPECT_TRUE(grid->isColumnHidden(model->ColumnOfField("S3"))) << view;
    }
}

// The column chooser of an event grid lists a column the window's rules show or hide only while
// the rule shows it (the user may then hide it), and never the grid's internal columns.
TEST_F(TMainWindowModulesFixture, TheColumnChooserListsARuleColumnOnlyWhileTheRuleShowsIt)
{
    const auto setPhone = [](const QString& phone) {
        dmMain->mdModuleProperties.Edit();
        dmMain->mdModuleProperties.FieldByName("SMSC2:CFG.PHNR").SetAsString(phone);
        dmMain->mdModuleProperties.Post();
    };
    setPhone("+3612345");
    ActionNamed(Window(), "actInEvents")->trigger();
    QTableView* grid = GridNamed(Window(), "gtvInEvents");
    auto* model = SourceTable(grid->model());
    ASSERT_NE(model, nullptr);
    TGridColumnChooser* chooser = TGridColumnChooser::Of(grid);
    chooser->Open();
    QStringList listed = chooser->ListedFields();
    EXPECT_TRUE(listed.contains("S2"));
    EXPECT_TRUE(listed.contains("NAME"));
    for (const char* field : {"S3", "STATUS", "UID", "RP1"})
        EXPECT_FALSE(listed.contains(field)) << field;
    QListWidgetItem* s2 = chooser->List()->item(static_cast<int>(listed.indexOf("S2")));
    s2->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(grid->isColumnHidden(model->ColumnOfField("S2")));
    s2->setCheckState(Qt::Checked);
    chooser->close();

    setPhone("");
    ActionNamed(Window(), "actEvents")->trigger();
    ActionNamed(Window(), "actInEvents")->trigger();
    EXPECT_TRUE(grid->isColumnHidden(model->ColumnOfField("S2")));
    chooser->Open();
    EXPECT_FALSE(chooser->ListedFields().contains("S2"));
    chooser->close();
}

// The access point's fields: an edit through an editor marks the read row changed; the WPA key
// is shown only as bullets, also when the module's key arrives.
TEST_F(TMainWindowModulesFixture, WifiFieldsMarkTheRowAndHideTheKey)
{
    dmMain->SetSetting("IS_WIFI_VERSION", true);
    TfrmMain& w = Window();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ActionNamed(w, "actGeneralSettings")->trigger();
    TMemData& ap = dmWifi->mdAPList;
    ASSERT_EQ(ap.RecordCount(), 1);
    // As after a read: the row holds the module's values, state 0.
    {
        const bool editing = ap.Editing();
        if (!editing)
            ap.Edit();
        ap.FieldByName("SSID").SetAsString("Home");
        ap.FieldByName("WPA.DISPLAY").SetAsString("tiger-lily-42");
        ap.FieldByName("STATUS").SetAsInteger(ssNone);
        if (!editing)
            ap.Post();
    }
    auto* ssid = w.findChild<QComboBox*>("dblcSSID");
    EXPECT_EQ(ssid->currentText(), "Home");
    auto* wpa = w.findChild<QLineEdit*>("dbmeWPA");
    EXPECT_EQ(wpa->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(wpa->displayText().contains("tiger"));
    EXPECT_EQ(wpa->displayText().size(), QString("tiger-lily-42").size());

    // The static address fields, through their editors.
    auto* addressing = w.findChild<TLookupCombo*>("dblcIs");
    addressing->SetKeyValue(1);
    w.Binder().Commit(addressing);
    EXPECT_EQ(ap.FieldByName("IS").AsInteger(), 1);
    EXPECT_FALSE(w.findChild<QWidget*>("lgStaticIP")->isHidden());
    EXPECT_EQ(ap.FieldByName("STATUS").AsInteger(), ssModified);

    ap.FieldByName("STATUS").SetAsInteger(ssNone);
    auto* ip = w.findChild<QLineEdit*>("dbmeIP");
    ip->setFocus();
    ip->setText("192.168.1.20");
    Leave(ip, "dbmeGateway");
    EXPECT_EQ(ap.FieldByName("IP").AsString(), "192.168.1.20");
    EXPECT_EQ(ap.FieldByName("STATUS").AsInteger(), ssModified);

    // A new key typed: stored in clear only in the hidden field, encrypted in WPA, never shown.
    wpa->setFocus();
    wpa->setText("new-secret-77");
    Leave(wpa, "dbmeIP");
    EXPECT_EQ(ap.FieldByName("WPA.DISPLAY").AsString(), "new-secret-77");
    EXPECT_FALSE(ap.FieldByName("WPA").AsString().isEmpty());
    EXPECT_NE(ap.FieldByName("WPA").AsString(), "new-secret-77");
    EXPECT_FALSE(wpa->displayText().contains("secret"));
    // No grid or model of the window carries the key in clear.
    for (QTableView* grid : w.findChildren<QTableView*>())
        if (auto* model = SourceTable(grid->model()))
        {
            EXPECT_EQ(model->ColumnOfField("WPA.DISPLAY"), -1);
        }
}

// The SSID list offers the visible networks in a grid and keeps showing the stored network when
// the list is rebuilt.
TEST_F(TMainWindowModulesFixture, SsidListOffersTheVisibleNetworks)
{
    dmMain->SetSetting("IS_WIFI_VERSION", true);
    TMemData& ap = dmWifi->mdAPList;
    const bool editing = ap.Editing();
    if (!editing)
        ap.Edit();
    ap.FieldByName("SSID").SetAsString("Office");
    if (!editing)
        ap.Post();
    auto* ssid = Window().findChild<QComboBox*>("dblcSSID");
    EXPECT_EQ(ssid->currentText(), "Office");
    dmWifi->InitVisibleAPList();
    ASSERT_GT(dmWifi->mdVisibleAPList.RecordCount(), 0);
    EXPECT_EQ(ssid->count(), dmWifi->mdVisibleAPList.RecordCount());
    EXPECT_NE(qobject_cast<QTableView*>(ssid->view()), nullptr);
    EXPECT_EQ(ssid->currentText(), "Office");
    EXPECT_EQ(ap.FieldByName("SSID").AsString(), "Office");
}

// A protection flag ticked on the protected-settings page locks its field for the administrator,
// not for the super administrator; cleared, the field is free again.
TEST_F(TMainWindowModulesFixture, ProtectedFlagLocksItsFieldAtTheRightLevel)
{
    TfrmMain& w = Window();
    auto* pin = w.findChild<TValueCheckBox*>("dbcbProtectPIN1");
    ASSERT_NE(pin, nullptr);
    pin->click();
    EXPECT_TRUE(dmAdminPermissions->mdAdminPermissionsInterface.FieldByName("PIN1").AsBoolean());
    EXPECT_TRUE(dmAdminPermissions->mdAdminPermissions.Locate("UID", "b1b8a87e"));

    struct TCase
    {
        int Level;
        bool Protected;
        bool Enabled;
    };
    for (const TCase& c : {TCase{1, true, false}, TCase{2, true, true}, TCase{1, false, true}})
    {
        if (pin->isChecked() != c.Protected)
            pin->click();
        dmMain->SetSetting("ADMIN_PASSWORD_LEVEL", c.Level);
        w.Modes().ActualizePrivileges();
        ActionNamed(w, "actGeneralSettings")->trigger();
        w.Modes().SetCustomProperties();
        EXPECT_EQ(w.findChild<QWidget*>("lidbmeSimPin")->isEnabled(), c.Enabled)
            << "level " << c.Level << " protected " << c.Protected;
        // Another flag's field stays free.
        EXPECT_TRUE(w.findChild<QWidget*>("lidbmeIpcSiaId")->isEnabled()) << c.Level;
    }
}

// The operator list of the advanced page is the GSM operator module's list, storing the code.
TEST_F(TMainWindowModulesFixture, GsmOperatorComboListsTheOperators)
{
    dmGsmOperators->InitGsmOperators("21630,7;21670,1");
    auto* box = Window().findChild<TLookupCombo*>("dblcGsmOperator");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), dmGsmOperators->mdGsmOperators.RecordCount());
    const int row = box->findText("21670");
    ASSERT_GE(row, 0);
    box->setCurrentIndex(row);
    emit box->activated(row);
    EXPECT_EQ(dmMain->mdModuleProperties.FieldByName("MDM1:CFG.OPS").AsString(), "21670");
}

namespace
{
// The text zbarimg reads from a picture (the byte-order mark the code carries removed).
QString Decoded(const QImage& image, const QString& folder)
{
    const QString file = folder + "/code.png";
    if (!image.save(file))
        return "(not saved)";
    QProcess zbar;
    zbar.start("zbarimg", {"--raw", "-q", file});
    if (!zbar.waitForFinished(30000))
        return "(zbarimg did not finish)";
    QString text = QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}
} // namespace

// The status page shows the module's identifier as a QR code that a reader decodes to it; an
// empty identifier clears the picture.
TEST_F(TMainWindowModulesFixture, IdentifierQrCodeFollowsTheStatus)
{
    QTemporaryDir folder; // for the reader's picture
    TdmStatusAndDebug& status = m_Parts.Status();
    auto* image = Window().findChild<QLabel*>("imgTID");
    ASSERT_NE(image, nullptr);

    status.ReceiveModuleStatusInformation("STATE", "{TID=KX-20481}");
    EXPECT_FALSE(image->pixmap().isNull());
    EXPECT_EQ(Decoded(image->pixmap().toImage(), folder.path()), "KX-20481");

    status.ReceiveModuleStatusInformation("STATE", "{TID=}");
    EXPECT_TRUE(image->pixmap().isNull());
}

// The generator's picture: one pixel per module inside a white border of the quiet zone.
TEST(TQRCodeGeneratorTest, QuietZoneAndDecodedText)
{
    QTemporaryDir folder;
    for (const int zone : {0, 4})
    {
        const QImage plain = TQRCodeGenerator::GenerateQRCode("Árvíztűrő 123", zone);
        ASSERT_FALSE(plain.isNull());
        EXPECT_EQ(plain.width(), plain.height());
        EXPECT_EQ((plain.width() - 2 * zone - 21) % 4, 0) << "a QR version's side";
        if (zone > 0)
        {
            for (int i = 0; i < plain.width(); ++i)
                EXPECT_EQ(plain.pixelColor(i, 0), QColor(Qt::white)) << i;
        }
        // zbarimg needs a white border: decode the bordered one.
        if (zone == 4)
        {
            EXPECT_EQ(Decoded(plain.scaled(plain.size() * 4), folder.path()), "Árvíztűrő 123");
        }
    }
    EXPECT_TRUE(TQRCodeGenerator::GenerateQRCode(QString(8000, 'x')).isNull());
}

namespace
{
// What is stored where the window's editors could store: every shown row of every table that a
// field, grid or look-up of the window names and that still exists (the module properties, the
// settings and the module registry's tables among them), and the module registry's database files
// (the working copy and the shipped one), by their digests.
QSet<QString> StoredEverywhere()
{
    QStringList names;
    for (const MainFields::TFieldDef& def : MainFields::Fields())
        names << def.Table << def.Lookup;
    for (const MainFields::TGridDef& def : MainFields::Grids())
        names << def.Table;
    for (const MainFields::TGridLookupDef& def : MainFields::GridLookups())
        names << def.Lookup;
    QList<const TMemData*> tables{&dmMain->mdSettings, &dmMain->mdModuleProperties};
    for (const QString& name : std::as_const(names))
        if (const TMemData* table = MainFields::LookupTable(name); table && !tables.contains(table))
            tables.append(table);
    QSet<QString> stored;
    for (const TMemData* table : std::as_const(tables))
        for (int row = 0; row < table->RecordCount(); ++row)
            for (int field = 0; field < table->FieldCount(); ++field)
                stored.insert(QString("%1[%2].%3=%4")
                                  .arg(table->Name())
                                  .arg(row)
                                  .arg(table->Field(field).FieldName(), table->ViewValue(row, field).toString()));
    for (const QString& folder : {g_ApplicationManager->UserCommonDataPath(), g_ApplicationManager->CommonDataPath()})
    {
        QFile file(folder + "/" + Registry::FileName);
        const QByteArray digest = file.open(QIODevice::ReadOnly)
                                      ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()
                                      : QByteArray("(none)");
        stored.insert(file.fileName() + ": " + QString::fromLatin1(digest));
    }
    return stored;
}
} // namespace

// At the program's end the data modules go before the window: the bound editors then show and
// store nothing, and the window still closes.
TEST_F(TMainWindowModulesFixture, ModulesGoBeforeTheWindow)
{
    auto* wpa = Window().findChild<QLineEdit*>("dbmeWPA");
    delete std::exchange(dmWifi, nullptr);
    delete std::exchange(dmAdminPermissions, nullptr);
    Window().Binder().Revert();
    const QSet<QString> before = StoredEverywhere();
    wpa->setText("late-key");
    Window().Binder().Commit(wpa);
    Window().findChild<TValueCheckBox*>("dbcbProtectIPC")->click();
    // The late entries were stored nowhere.
    const QSet<QString> after = StoredEverywhere();
    EXPECT_TRUE(after == before) << "stored now: " << QStringList((after - before).values()).join('\n').toStdString()
                                 << "\nno longer stored: "
                                 << QStringList((before - after).values()).join('\n').toStdString();
    EXPECT_TRUE(Window().close());
}
