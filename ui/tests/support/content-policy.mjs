// The web view's content policy: eight directives in this order, joined by "; ". The IPC origin is
// whatever carries the bridge (here the test server itself); the account-service and image origins
// are deployment values, given by the caller.
export function contentPolicy({ ipcOrigin, accountOrigin, imageOrigins }) {
  const account = new URL(accountOrigin);
  return [
    `default-src 'self' ipc: ${ipcOrigin}`,
    `connect-src 'self' ipc: ${ipcOrigin} ${account.origin} wss://${account.host}`,
    `img-src 'self' data: ${imageOrigins.join(' ')}`,
    `style-src 'self' 'unsafe-inline'`,
    `object-src 'none'`,
    `base-uri 'none'`,
    `form-action 'none'`,
    `frame-src 'none'`,
  ].join('; ');
}
