#!/usr/bin/python3
"""The rules of window_texts.py on texts the windows show or once showed, and its comparison of the
fixed captions with what a tour noted.

    /usr/bin/python3 tests/acceptance/text_rules_test.py
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fixed_captions  # noqa: E402
import text_rules  # noqa: E402

# text, reads as an identifier
IDENTIFIERS = [
    # action names without "act", as the toolbar and the navigation showed them
    ("GetStatus", True), ("UevCfg", True), ("ConnectionParameters", True), ("barMain", True),
    ("ConfiguratorHelp", True),
    # raw field names as grid headers
    ("ITEM.KEY", True), ("ITEM.VALUE.TEXT", True), ("RECORD_INDEX", True), ("ISEN.DISPLAY", True),
    ("CID_USER", True), ("STATUS", True), ("CTAB", True), ("POL", True), ("ID", True), ("GRO…", True),
    ("PR1_CHANNEL", True), ("Modul: UevCfg", True), ("Mező: ITEM.KEY", True), ("Kód CID_USER", True),
    # captions of the window: real terms in capitals, abbreviations with dots, mixed-case brand terms
    ("USB", False), ("YUX", False), ("ICCID", False), ("SIA ID", False), ("IP-cím", False), ("QR-kód", False),
    ("V.O.R.N. API", False), ("Quarl4 K6 WiFi Pro", False), ("WIFI-hálózatok keresése", False), ("ME", False),
    ("APPID", False), ("QOR.Next", False), ("Admin jelszó csere", False), ("M1", False), ("E-mail cím", False),
    ("2. Relé működés", False), ("Kapcsolódás folyamatban..", False), ("Import: 3", False), ("VORNMon", False),
    ("Go Baby, go!", False), ("###,###,##0.00 MB/hó", False), ("", False), ("   ", False),
    # a folder the About page shows, with a temporary name that holds "0_0"
    ("/tmp/kandros-acceptance-bc0_0dh7/home/.local/share/VORN/Quarl4 v2", False),
]

# text, reads as Hungarian (in the English window)
HUNGARIAN = [
    ("Jelszó", True), ("Kérem várjon!", True), ("ÓRa szinkronizálás", True), ("Rendben", True), ("Nem", True),
    ("Kapcsolat", True), ("Tipus", True), ("Modul", True),
    ("Password", False), ("Connection", False), ("Module", False), ("Time", False), ("No", False), ("OK", False),
    ("Hang on", False), ("Cancel", False), ("IP address", False),
]


class TextRulesTest(unittest.TestCase):
    def test_identifiers(self):
        for text, expected in IDENTIFIERS:
            with self.subTest(text=text):
                self.assertEqual(text_rules.identifier_reason(text) is not None, expected,
                                 text_rules.identifier_reason(text))

    def test_hungarian(self):
        for text, expected in HUNGARIAN:
            with self.subTest(text=text):
                self.assertEqual(text_rules.hungarian_reason(text) is not None, expected)

    def test_data_of_the_image_is_not_a_caption(self):
        lines = [
            "[TABLE INCF 6]",
            "columns=id,name,pol",
            "<0><IN1><Bejárati ajtó><NO>",
            "<5><DEV:UCFG><{MAC^00:11:22:33:44:55~TYPE^Quarl4_K6_PRO_WiFi}>",
            "Version:SW=6.12.3",
        ]
        words = text_rules.data_words(text_rules.image_values(lines))
        for text in ("Bejárati ajtó", "Quarl4_K6_PRO_WiFi", "00:11:22:33:44:55", "6.12.3", "IN1", "1."):
            with self.subTest(text=text):
                self.assertTrue(text_rules.is_data(text, words))
        for text in ("Bemenet", "ISEN.DISPLAY", "Bejárati kapu"):
            with self.subTest(text=text):
                self.assertFalse(text_rules.is_data(text, words))


class FixedCaptionsTest(unittest.TestCase):
    @staticmethod
    def failed(program, observed):
        """The keys of the places whose captions are reported, for a tour that noted observed."""
        result = {"program": program, "language": "1038", "observed": observed}
        return {finding["path"] for finding in fixed_captions.findings(result)}

    def test_a_place_is_compared_once_its_page_or_dialog_was_shown(self):
        cases = [
            # the protected-settings page shown without any check box: every caption is missing
            ({"page:tsAdminPermissions": ["shown"]}, True),
            ({"page:tsAdminPermissions": ["shown"], "page:tsAdminPermissions:check box": ["SID", "DID"]}, True),
            ({"page:tsAdminPermissions": ["shown"], "page:tsAdminPermissions:check box": fixed_captions.PERMISSIONS},
             False),
            # a Wi-Fi module's page shows no SIM group: its three captions are not asked for
            ({"page:tsAdminPermissions": ["shown"], "page:tsAdminPermissions:panel": ["Azonosítók"],
              "page:tsAdminPermissions:check box": [p for p in fixed_captions.PERMISSIONS
                                                    if p not in fixed_captions.SIM_PERMISSIONS]}, False),
            # with the SIM group shown they are
            ({"page:tsAdminPermissions": ["shown"], "page:tsAdminPermissions:panel": [fixed_captions.SIM_GROUP],
              "page:tsAdminPermissions:check box": [p for p in fixed_captions.PERMISSIONS
                                                    if p not in fixed_captions.SIM_PERMISSIONS]}, True),
            # a page the module does not offer
            ({}, False),
        ]
        for observed, reported in cases:
            with self.subTest(observed=observed):
                self.assertEqual("page:tsAdminPermissions:check box" in self.failed("Quarl4Kandros", observed),
                                 reported)

    def test_the_input_dialog_without_its_groups(self):
        shown = {"dialog:actModify:tsInputs:title": ["Bemenet"]}
        self.assertIn("dialog:actModify:tsInputs:panel", self.failed("Quarl4Kandros", shown))
        self.assertNotIn("dialog:actModify:tsInputs:title", self.failed("Quarl4Kandros", shown))
        self.assertNotIn("dialog:actModify:tsInputs:panel", self.failed("Quarl4Kandros", {}))

    def test_exact_captions_and_placeholders(self):
        cases = [
            ("Quarl4Kandros", "navigation:actInputs", ["Inputs"], True),
            ("Quarl4Kandros", "navigation:actInputs", ["Bemenetek"], False),
            ("Quarl4Kandros", "toolbar:actAppend", ["Append"], True),
            ("Quarl4Kandros", "toolbar:actAppend", ["Új"], False),
            ("Mobrix", "mobrix:operation:1", ["ExportData"], True),
            ("Mobrix", "mobrix:operation:1", ["Adatok exportálása"], False),
        ]
        for program, key, texts, reported in cases:
            with self.subTest(key=key, texts=texts):
                self.assertEqual(key in self.failed(program, {key: texts}), reported)

    def test_each_program_against_its_own_captions(self):
        self.assertFalse(any(key.startswith("mobrix:") for key in self.failed("Quarl4Kandros", {})))
        self.assertFalse(any(not key.startswith("mobrix:") for key in self.failed("Mobrix", {})))


if __name__ == "__main__":
    unittest.main()
