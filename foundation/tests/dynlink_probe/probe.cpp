// Loaded by the dynamic-library tests; one plain C symbol to look up.
extern "C" int vorn_probe_value() { return 4711; }
