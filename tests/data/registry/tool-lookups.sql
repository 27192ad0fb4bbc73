-- Servers for the registry tool's lookups, on a file that has had its schema steps.
-- cloud.example.org:2020 is both a cloud server (B1) and a relay server (B2, password "1A-pw").
-- relay.example.org:2101 has a relay row with "1A-pw" (B3), one with an empty password (B4) and one
-- with NULL (B5, added by hand).
-- orphan.example.org:2020: a cloud row no server points to, and a relay row of server B6.
-- qor.example.org:443: a QOR.Next server (B7) of company "ACME", user "alice", relay password "1A-pw".
INSERT INTO SERVER_CONFIG_CLOUD(UID, ADDRESS, PORT) VALUES
    ('D000000001', 'cloud.example.org', 2020),
    ('D000000009', 'orphan.example.org', 2020);
INSERT INTO SERVER_CONFIG_VORNMON(UID, PROTOCOL, ADDRESS, PORT, PASSWORD) VALUES
    ('D000000002', 0, 'cloud.example.org', 2020, '1A-pw'),
    ('D000000003', 1, 'relay.example.org', 2101, '1A-pw'),
    ('D000000004', 1, 'relay.example.org', 2101, ''),
    ('D000000005', 0, 'relay.example.org', 2102, NULL),
    ('D000000006', 0, 'orphan.example.org', 2020, '');
INSERT INTO SERVER_CONFIG_QORNEXT(UID, ADDRESS, PORT, COMPANY, USER_NAME, USER_PASSWORD, PROTOCOL, PASSWORD) VALUES
    ('D000000007', 'qor.example.org', 443, 'ACME', 'alice', 'stored', 1, '1A-pw');
INSERT INTO SERVER(UID, NAME, UID_SERVER_TYPE, BUILT_IN, UID_SERVER_CONFIG, COMMENT) VALUES
    ('B000000001', 'Cloud', 'FCBEFB21ED', 0, 'D000000001', ''),
    ('B000000002', 'Relay on the cloud host', '45B0413608', 0, 'D000000002', ''),
    ('B000000003', 'Relay pw', '45B0413608', 0, 'D000000003', ''),
    ('B000000004', 'Relay empty', '45B0413608', 0, 'D000000004', ''),
    ('B000000005', 'Relay null', '45B0413608', 0, 'D000000005', ''),
    ('B000000006', 'Relay of the orphan host', '45B0413608', 0, 'D000000006', ''),
    ('B000000007', 'QOR', '5CEBAF651F', 0, 'D000000007', '');
INSERT INTO MODULE(UID, NAME, UID_MODULE_TYPE, UID_SERVER, IDENTIFIER) VALUES
    ('N000000001', 'on pw', 'C65D5A2948', 'B000000003', '05A123'),
    ('N000000002', 'on empty', '6F926A3132', 'B000000004', '123');
