// icon: a program whose only content is the product's icon, carried as a
// resource (icon.rc). Its entry does no work.
int main() { return 0; }
