-- Servers and modules of an older registry, before any schema step.
-- A1: YUX relay, password "AB-12" (group code 05A)
-- A2: YUX relay without a password (group code 000)
-- A3: VORNMon relay (PROTOCOL 0)
-- A4: YUX relay whose password gives no group code (second character not hexadecimal)
-- A5: YUX relay, password "30" (group code 103), offered only for another module type
-- A6: direct connection
INSERT INTO SERVER_CONFIG_VORNMON(UID, PROTOCOL, ADDRESS, PORT, PASSWORD) VALUES
    ('C000000001', 1, 'yux.example.org', 2101, 'AB-12'),
    ('C000000002', 1, 'yux2.example.org', 2101, ''),
    ('C000000003', 0, 'vorn.example.org', 2102, '30-secret'),
    ('C000000004', 1, 'yux3.example.org', 2101, '1Z-broken'),
    ('C000000005', 1, 'yux4.example.org', 2101, '30');
INSERT INTO SERVER(UID, NAME, UID_SERVER_TYPE, BUILT_IN, UID_SERVER_CONFIG, COMMENT) VALUES
    ('A000000001', 'YUX one', '45B0413608', 0, 'C000000001', ''),
    ('A000000002', 'YUX no password', '45B0413608', 0, 'C000000002', ''),
    ('A000000003', 'VORNMon', '45B0413608', 0, 'C000000003', ''),
    ('A000000004', 'YUX broken password', '45B0413608', 0, 'C000000004', ''),
    ('A000000005', 'YUX for Morbel2', '45B0413608', 0, 'C000000005', ''),
    ('A000000006', 'Direct', 'B42DB1CBCF', 0, 'C000000006', '');
INSERT INTO SERVER_LIMITATION(UID_SERVER, UID_MODULE_TYPE) VALUES ('A000000005', '6F926A3132');
INSERT INTO MODULE(UID, NAME, UID_MODULE_TYPE, UID_SERVER, IDENTIFIER) VALUES
    ('M000000001', 'bare YUX', 'C65D5A2948', 'A000000001', '123'),
    ('M000000002', 'YUX with code', 'C65D5A2948', 'A000000001', '05A456'),
    ('M000000003', 'YUX no password', 'C65D5A2948', 'A000000002', '777'),
    ('M000000004', 'by MAC', 'C65D5A2948', 'A000000003', '00:11:22:33:44:55'),
    ('M000000005', 'VORNMon short', 'C65D5A2948', 'A000000003', '888'),
    ('M000000006', 'broken server', 'C65D5A2948', 'A000000004', '999'),
    ('M000000007', 'Morbel2 server', '6F926A3132', 'A000000005', '321'),
    ('M000000008', 'direct', 'C65D5A2948', 'A000000006', '192.168.1.10');
