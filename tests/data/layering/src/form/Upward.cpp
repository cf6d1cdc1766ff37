#include "app/Main.h"
#include "xmp/Reader.h"
