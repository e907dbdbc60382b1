-- A journal as the first version of the program left it: no line speed, no program
-- version, no indexes. One finished run and one that a power cut left started.
CREATE TABLE runs (run_id TEXT PRIMARY KEY NOT NULL, state TEXT NOT NULL, started_at TEXT NOT NULL, finished_at TEXT, host TEXT NOT NULL, port TEXT NOT NULL, device_id TEXT, model TEXT, serial_before TEXT, serial_requested TEXT NOT NULL, read_back TEXT, verdict TEXT, exit_code INTEGER, process_id INTEGER, boot_id TEXT);
INSERT INTO runs VALUES ('0f6d3f8e-1a3b-4c55-9e0d-8f9a6b1c2d3e', 'finished', '2025-03-01T09:15:00.000Z', '2025-03-01T09:15:02.500Z', 'station-1', '/dev/ttyS1', '7', 'VE515', 'OLDSN00000001', 'ABCDE12345678', 'ABCDE12345678', 'Result: serial number ABCDE12345678 written and read back.', 0, 812, 'old-boot');
INSERT INTO runs VALUES ('5b2c9a71-44e0-4f2b-a1d6-3c7e8f905a12', 'started', '2025-03-02T10:00:00.000Z', NULL, 'station-1', '/dev/ttyS1', '8', 'VE515', 'OLDSN00000002', 'ABCDE12345679', NULL, NULL, NULL, 813, 'old-boot');
PRAGMA user_version = 1;
