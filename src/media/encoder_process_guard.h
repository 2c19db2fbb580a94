#pragma once
// Ties an encoder process to this program: when the program ends, however it ends (even killed),
// the encoder ends with it instead of finishing a hidden file for nobody.
class QProcess;

// Call before process->start(). On Linux the child asks the kernel for SIGKILL when this
// program dies (and quits at once if it already has).
void tie_to_program_before_start(QProcess *process);

// Call once the process has started. On Windows it joins a job object that kills its members
// when the program's last handle to it closes, which the system does when the program ends.
void tie_to_program_after_start(QProcess *process);
