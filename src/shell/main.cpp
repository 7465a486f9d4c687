// STUB: replaced by the terminal program entry.
int main() { return 1; }
