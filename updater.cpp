// The updater program. Replaced by the window's start-up.
int main() { return 0; }
