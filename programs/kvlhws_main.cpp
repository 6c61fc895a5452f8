// KVLHWS.COM: the outside program the loader runs before every menu and
// every user program.  Ours does nothing; users may put their own in its
// place.
int main() { return 0; }
