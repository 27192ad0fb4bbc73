"""The captions the windows must show in the built-in language, and where they show them.

The tours (main_window_tour.py, mobrix_tour.py) note what each place shows under a key: "navigation:<action>"
(the navigation item of a page), "navigation group:<n>", "toolbar:<action>" (a button of the main toolbar),
"page:<page>:<role>" (the captions of a page by the role of their control; "page:<page>" once the page was
shown), "dialog:<action>:<page or None>:<role>" and ":title" (a dialog opened from the toolbar), "menu:<action>"
(the entries of a toolbar button's menu), "mobrix:operation:<n>" (the wizard's menu). findings() compares
them with the captions below; a page or dialog the module does not offer is not compared.

Written with Python's standard library only.
"""

# The navigation in its order: action, page, the name of its picture, the page's caption.
PAGES = [
    ("actConnectionParameters", "tsConnectionParameters", "connection-page", "Kapcsolódási mód"),
    ("actModuleManager", "tsModuleManager", "module-registry-page", "Modul nyilvántartás"),
    ("actServers", "tsServers", "servers-page", "Szerverek/Szolgáltatások"),
    ("actGeneralSettings", "tsGeneralSettings", "general-page", "Általános"),
    ("actAppids", "tsAppids", "mobile-devices-page", "Mobileszközök"),
    ("actChannels", "tsChannels", "channels-page", "Értesítési csatornák"),
    ("actShemas", "tsShemas", "templates-page", "Értesítési sablonok"),
    ("actInputs", "tsInputs", "inputs-page", "Bemenetek"),
    ("actInEvents", "tsInEvents", "input-events-page", "Bemeneti események"),
    ("actServiceEvents", "tsServiceEvents", "service-events-page", "Szerviz események"),
    ("actUevCfg", "tsUevCfg", "sms-commands-page", "SMS parancsok"),
    ("actIpCam", "tsIpCam", "ip-cameras-page", "IP kamerák"),
    ("actVoiceCaptions", "tsVoiceCaptions", "voices-page", "Hangok"),
    ("actAdminPermissions", "tsAdminPermissions", "protected-settings-page", "Védett beállítások"),
    ("actAdvancedOptions", "tsAdvancedOptions", "advanced-page", "Advanced beállítások"),
    ("actModuleStatus", "tsModuleStatus", "status-page", "Státusz"),
    ("actEvents", "tsEvents", "events-page", "Események"),
    ("actDebugLog", "tsDebugLog", "system-log-page", "Rendszeresemény-napló"),
    ("actSettings", "tsSettings", "settings-page", "Beállítások"),
    ("actAbout", "tsAbout", "about-page", "Névjegy"),
]
NAVIGATION_GROUPS = ["Kapcsolat", "Modul", "Monitoring", "Kandros"]

# The main toolbar's buttons in their order, each bound to the action of the same name.
TOOLBAR = ["act" + name for name in (
    "Connect", "Disconnect", "Read", "Write", "Refresh", "DirectConnect", "CreateModuleShortcut", "GetQorNextModules",
    "Export", "Import", "FollowEvents", "StopFollowEvents", "EventStatus", "GetStatus", "Append", "Clone", "Modify",
    "Delete", "ResetLayout", "ChangeAdminPassword", "ChangeSuperAdminPassword", "FirmwareUpload", "GenerateQrCode",
    "Arm", "TestMessage", "ManualCancelAlarms", "OutputManualControl1", "OutputManualControl2", "SaveToFile",
    "LoadFromFile", "RestartModule", "TimeSync", "Configurator", "VoiceUpload", "DeleteVoice", "FactoryReset",
    "DataTrafficCalculator", "ScanGsmOperators", "ATLog", "About")]
TOOLBAR_CAPTIONS = {
    "actAppend": "Új", "actModify": "Módosítás", "actClone": "Klónozás", "actDelete": "Törlés",
    "actArm": "Élesítés", "actManualCancelAlarms": "Riasztások kézi leállítása", "actTestMessage": "Tesztjelentés",
    "actRestartModule": "Újraindítás", "actFactoryReset": "Gyári beállítások visszaállítása",
    "actTimeSync": "Óra szinkronizáció", "actChangeAdminPassword": "Admin jelszó csere",
    "actChangeSuperAdminPassword": "Szuper admin jelszó csere", "actFirmwareUpload": "Firmware frissítés",
    "actVoiceUpload": "Hangfeltöltés", "actScanGsmOperators": "Operátorok keresése", "actATLog": "AT log",
    "actGenerateQrCode": "QR-kód", "actDataTrafficCalculator": "Adatmennyiség kalkulátor",
    "actExport": "Exportálás", "actImport": "Importálás", "actLoadFromFile": "Importálás",
    "actSaveToFile": "Mentés fájlba", "actRefresh": "Frissítés", "actGetQorNextModules": "Modullista",
    "actConfigurator": "Konfigurátor", "actDirectConnect": "Go Baby, go!",
    "actCreateModuleShortcut": "Desktop direct link", "actAbout": "Névjegy",
}
CONFIGURATOR_MODELS = ["Quarl4 K4", "Quarl4 K4 Pro", "Quarl4 K6", "Quarl4 K6 Pro", "Quarl4 K4 WiFi",
                       "Quarl4 K4 WiFi Pro", "Quarl4 K6 WiFi", "Quarl4 K6 WiFi Pro"]
CONNECTION_MODES = ["USB", "YUX", "Vornmon", "V.O.R.N. API", "Direkt IP"]
PERMISSIONS = ["ICCID zárolás és feloldás", "Ügyfél azonosító módosítása", "SIA ügyfélazonosító módosítása",
               "Csoportkód módosítása", "Eszközazonosító módosítása", "Távfelügyeleti szerverek beállítása",
               "SIM PIN módosítás", "APN módosítása"]
# The permissions of the page's SIM group, which a Wi-Fi module's window does not show.
SIM_GROUP = "SIM"
SIM_PERMISSIONS = ["ICCID zárolás és feloldás", "SIM PIN módosítás", "APN módosítása"]
CONNECTION_GROUP = "Internetes kapcsolódás paraméterei"
EVENTS_CAPTION = "Részletek"
INPUT_DIALOG_GROUPS = ["Általános", "Késleltetés", "Tulajdonságok"]

# The dialogs' titles, by the action and page (None: any page) that open them.
DIALOG_TITLES = {
    "actModify:tsInputs": "Bemenet", "actModify:tsShemas": "Értesítési sablon",
    "actModify:tsInEvents": "Bemeneti esemény", "actModify:tsServiceEvents": "Szerviz esemény",
    "actModify:tsUevCfg": "SMS parancs", "actModify:tsVoiceCaptions": "Hang", "actModify:tsModuleManager": "Modul",
    "actModify:tsServers": "Szerver/Szolgáltatás", "actTimeSync:None": "Óra szinkronizálás",
    "actDataTrafficCalculator:None": "Adatmennyiség kalkulátor", "actGenerateQrCode:None": "QR-kód",
    "actVoiceUpload:None": "Hangfájl", "actChangeAdminPassword:None": "Admin jelszó módosítás",
    "actChangeSuperAdminPassword:None": "Szuper Admin jelszó módosítás",
}
# Mobrix's menu: the first operation's caption; the built-in texts of the other four are placeholders that
# the language files replace.
MIGRATION_CAPTION = "Adatok migrálása korábbi modulnyilvántartó verzióból"
PLACEHOLDERS = {1: "ExportData", 2: "ImportData", 3: "Backup", 4: "Restore"}


def expected_captions():
    """(program, key of the place the tour noted, the caption, how the place reads in the report,
    match, shown) with match "equal" (the place shows exactly the caption), "among" (the caption is one of
    the place's texts) or "not" (the place does not show the placeholder named), and shown the key that
    says the page or dialog was shown at all (None: always)."""
    q, expected = "Quarl4Kandros", []
    for action, page, _, caption in PAGES:
        expected.append((q, f"navigation:{action}", caption, f"navigation item of {page}", "equal",
                         f"navigation:{action}"))
    for index, caption in enumerate(NAVIGATION_GROUPS):
        expected.append((q, f"navigation group:{index}", caption, f"navigation group {index + 1}", "equal", None))
    for action, caption in TOOLBAR_CAPTIONS.items():
        expected.append((q, f"toolbar:{action}", caption, f"toolbar button of {action}", "equal", None))
    connection = "page:tsConnectionParameters"
    for caption in CONNECTION_MODES:
        expected.append((q, f"{connection}:check box", caption, "connection page, mode buttons", "among", connection))
    expected.append((q, f"{connection}:panel", CONNECTION_GROUP, "connection page, its group", "among",
                     connection))
    expected.append((q, f"{connection}:*", EVENTS_CAPTION, "connection page, the event grid's caption", "among",
                     connection))
    for caption in PERMISSIONS:
        shown = f"page:tsAdminPermissions:panel={SIM_GROUP}" if caption in SIM_PERMISSIONS else "page:tsAdminPermissions"
        expected.append((q, "page:tsAdminPermissions:check box", caption, "protected-settings page, check boxes",
                         "among", shown))
    for caption in CONFIGURATOR_MODELS:
        expected.append((q, "menu:actConfigurator", caption, "the configurator button's menu", "among", None))
    for caption in INPUT_DIALOG_GROUPS:
        expected.append((q, "dialog:actModify:tsInputs:panel", caption, "input dialog, its groups", "among",
                         "dialog:actModify:tsInputs:title"))
    for key, caption in DIALOG_TITLES.items():
        expected.append((q, f"dialog:{key}:title", caption, f"title of the dialog of {key}", "equal",
                         f"dialog:{key}:title"))
    m = "Mobrix"
    expected.append((m, "mobrix:operation:0", MIGRATION_CAPTION, "Mobrix, the menu's first operation",
                     "equal", None))
    for index, placeholder in PLACEHOLDERS.items():
        expected.append((m, f"mobrix:operation:{index}", placeholder,
                         f"Mobrix, the menu's operation {index + 1} (a language file replaces the placeholder)", "not",
                         None))
    return expected


def offered(observed, shown_key):
    """Whether the place a caption belongs to was shown: a key noted, or "<key>=<text>" a text among it."""
    if shown_key is None:
        return True
    key, _, text = shown_key.partition("=")
    if key not in observed:
        return False
    return not text or text in [t.strip() for t in observed[key]]


def findings(result):
    findings = []
    observed = dict(result["observed"])
    # "page:<page>:*": every caption of the page, whatever shows it.
    for key, texts in result["observed"].items():
        if key.startswith("page:") and key.count(":") == 2:
            observed.setdefault(key.rsplit(":", 1)[0] + ":*", []).extend(texts)
    for program, key, caption, where, match, shown_key in expected_captions():
        if program != result["program"] or not offered(observed, shown_key):
            continue  # another program, or a page, dialog or group this module does not offer
        texts = [text.strip() for text in observed.get(key, [])]
        if match == "equal":
            ok = texts[:1] == [caption]
        elif match == "not":
            ok = bool(texts) and texts[0] != caption
        else:
            ok = caption in texts
        if ok:
            continue
        shown = texts[0] if match != "among" and texts else " | ".join(sorted(set(texts)))[:300]
        if match == "not":
            wanted = f"the placeholder '{caption}' is shown"
        else:
            wanted = f"the caption '{caption}' is not there"
        findings.append({"program": result["program"], "language": result["language"], "rule": "caption",
                         "text": shown, "reason": wanted, "place": where, "role": "", "kind": "", "path": key,
                         "again": 0})
    return findings
