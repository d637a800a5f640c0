"""Where pkg-config found libfciclient when the package was built; None in the source tree."""
LIBRARY = None
