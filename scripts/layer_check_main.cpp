// The program that each layer's objects are linked into to check that they need nothing from
// a layer above them; it is never run.
int main() { return 0; }
