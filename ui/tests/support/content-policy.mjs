// The web view's content policy, from the deployment configuration the native build reads too
// (scripts/deploy.mjs), so the tests hold the page to the policy the program serves.
export { contentPolicy } from '../../scripts/deploy.mjs';
