#include "gui/shell/app_entry.h"

int main(int argc, char **argv) {
  return corvala::runCorvala(argc, argv);
}
