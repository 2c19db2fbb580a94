// TALONTRIM: cut one piece out of one video.
#include "app/startup.h"

int main(int argc, char **argv)
{
    return run_talontrim(argc, argv);
}
