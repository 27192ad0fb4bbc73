"""What a text shown by a program's window may not look like, and the captions it must show.

A text the window shows as its own (a label, a button, a menu entry, a column header, a group title, a
tip) is an identifier when it reads like a name from the code: one word with a capital inside it
("GetStatus", "UevCfg", "STATUS"), a word in mixed case ("actConnect"), or capitals joined by "_" or
"." ("ITEM.KEY", "RECORD_INDEX"). Real terms of the trade written in capitals are not identifiers
(REAL_TERMS). In English a text of the window's own is still Hungarian when it has a Hungarian letter
or a common Hungarian word.

Data is not the window's own text: grid cells, field contents and list entries are never collected,
and a label that shows a value the module or the registry holds (data_words) is left out too.

Written with Python's standard library only.
"""

import re

# Terms of the trade and of the system's own words that are written in capitals or in mixed case.
REAL_TERMS = {
    "USB", "YUX", "IP", "SSID", "WPA", "MAC", "ICCID", "APN", "PIN", "DNS", "NTP", "SIA", "DTMF", "TID", "SMS", "GSM",
    "GPRS", "SIM", "QR", "CID", "APPID", "AT", "OK", "MB", "KB", "CSV", "URL", "RSSI", "IMEI", "IMSI", "UTC", "API",
    "TCP", "UDP", "HTTP", "HTTPS", "DHCP", "LAN", "VORNAPI", "VORNMON", "VORNMon", "QOR.Next", "WiFi", "WIFI", "ME",
}

HUNGARIAN_LETTERS = set("áéíóöőúüűÁÉÍÓÖŐÚÜŰ")
# Common words of the window's Hungarian texts that carry no accented letter.
HUNGARIAN_WORDS = {
    "kapcsolat", "bemenet", "bemenetek", "kimenet", "kimenetek", "modul", "modulok", "csatorna", "hangok", "igen",
    "nem", "rendben", "vissza", "szerver", "szerverek", "parancs", "parancsok", "sablon", "sablonok", "nincs",
    "perc", "kamera", "tipus", "mp", "db", "adatok",
}

_PUNCTUATION = " \t\r\n:;,.!?()[]{}\"'…*#"
_JOINED_CAPITALS = re.compile(r"(?<![A-Za-z0-9])[A-Z][A-Z0-9]*[A-Z0-9][_.][A-Z0-9][A-Z0-9]+|[A-Z0-9]_[A-Z0-9]")
_MIXED_CASE = re.compile(r"[a-z][A-Z]")
_INNER_CAPITAL = re.compile(r".[A-Z]")


def _term(word):
    return word in REAL_TERMS or word.strip(_PUNCTUATION) in REAL_TERMS


def identifier_reason(text):
    """Why text reads as an identifier, or None."""
    text = (text or "").strip()
    if not text:
        return None
    words = text.split()
    for word in words:
        # A path (the About page shows the program's folders) is data, whatever its temporary name holds.
        if _term(word) or word.startswith("/"):
            continue
        if _JOINED_CAPITALS.search(word):
            return "capitals joined by '_' or '.'"
        if any(_MIXED_CASE.search(part) and part.strip(_PUNCTUATION) not in REAL_TERMS
               for part in re.split(r"[-/]", word)):
            return "a word in mixed case"
    if len(words) == 1:
        word = words[0].strip(_PUNCTUATION)
        for part in re.split(r"[-/]", word):
            part = part.strip(_PUNCTUATION)
            if part and part not in REAL_TERMS and _INNER_CAPITAL.search(part):
                return "one word with a capital inside"
    return None


def hungarian_reason(text):
    """Why text reads as Hungarian, or None."""
    text = text or ""
    letters = sorted({c for c in text if c in HUNGARIAN_LETTERS})
    if letters:
        return "Hungarian letters " + "".join(letters)
    for word in re.findall(r"[^\W\d_]+", text.lower()):
        if word in HUNGARIAN_WORDS:
            return f"the Hungarian word '{word}'"
    return None


def data_words(values):
    """The words of the data a run puts before the window (values of the module's image, the registry's
    names): a label made only of them shows data, not a caption."""
    words = set()
    for value in values:
        value = (value or "").strip()
        if not value:
            continue
        words.add(value)
        for piece in re.split(r"[\s,;|]+", value):
            if piece:
                words.add(piece)
    return words


def is_data(text, words):
    text = text.strip()
    if text in words:
        return True
    pieces = [piece for piece in re.split(r"[\s,;|]+", text) if piece]
    return bool(pieces) and all(piece in words or piece.strip(_PUNCTUATION) in words
                                or not any(c.isalpha() for c in piece) for piece in pieces)


def image_values(lines):
    """Every value of a simulated module's image (its fixture form: "<a><b><{K^v~K^v}>" rows and
    "Key=value" properties)."""
    values = []
    for line in lines:
        line = line.strip()
        if not line or line.startswith(("#", "[", "columns=")):
            continue
        if line.startswith("<"):
            for cell in re.findall(r"<([^<>]*)>", line):
                if cell.startswith("{") and cell.endswith("}"):
                    for item in cell[1:-1].split("~"):
                        values.append(item.partition("^")[2])
                else:
                    values.append(cell)
        elif "=" in line:
            values.append(line.partition("=")[2])
    return values
