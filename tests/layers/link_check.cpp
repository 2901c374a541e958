// Linked with every object of one layer library and only the libraries under
// it: a call up the layer graph leaves an undefined symbol, so the build
// fails. Never run.
int main() {
    return 0;
}
