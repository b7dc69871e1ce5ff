#pragma once

// Waits until the X server has handled every request the framework sent on
// its display connection and has queued the events it owes in reply.
void syncWithXServer();
