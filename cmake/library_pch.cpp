// The translation unit that builds the libraries' precompiled header (TAVO_LIBRARY_PCH).
