// Placeholder until the simulated box is written.
