// Why execution tests are still pending. A pending test still runs (node:test `todo`), so
// the day the reason goes away its result shows as passing.
export const PENDING_BACK_END = {
  todo: 'pending: the EVM back end (codegen_evm and its driver wiring) and the synthesis are not merged yet',
};
