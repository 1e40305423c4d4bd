/*
 * Entry point of the player: the command line goes to PlayerRun, and its result becomes the exit
 * code.
 */
#include "engine/player/nPlayerRun.h"

int main(int argc, char** argv)
{
    return PlayerRun(argc, argv);
}
