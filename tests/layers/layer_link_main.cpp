// Linked with every object of one layer's library and only the layers below it: the
// link fails when code of the layer calls up a layer.
int main() { return 0; }
