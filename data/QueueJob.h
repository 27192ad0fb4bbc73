#pragma once

#include "connection/JobTypes.h"

// Hands a job to the program's data slot, retrying every 10 ms (running the workers' synchronised
// calls meanwhile) until the slot takes it. False, with the reason logged under sender, when there is
// no data slot or it stops before taking the job: then neither of the job's callbacks will run.
[[nodiscard]] bool QueueJob(const TJob& job, const QString& sender);

// The text the data slot's last job left (a reply, a result word), for the job's callbacks; empty
// when there is no data slot.
QString JobResultText();
