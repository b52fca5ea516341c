/*
 * Defines the one shared flag record; its starting values are the header's member initialisers.
 */
#include "core/receiver_state.h"

ReceiverStateRecord ReceiverState;
