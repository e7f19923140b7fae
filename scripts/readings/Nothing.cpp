// Keeps the readers library whole before the linker has asked for any source.
