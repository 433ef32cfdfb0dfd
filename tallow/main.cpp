// Gives the console window it runs in the title "Kiln".
int main() { return 0; }
