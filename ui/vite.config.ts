import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { readDeployConfig } from './scripts/deploy.mjs';

// The deployment's account service, shared with the native build (scripts/deploy.mjs).
const deploy = readDeployConfig();

// The built files are embedded in the executable and served under a content policy that allows
// scripts, styles and fonts only from the app itself: one script, one style sheet, every asset a
// file of its own (never a data: address).
export default defineConfig({
  plugins: [react()],
  base: '/',
  define: {
    __QUORVEL_ACCOUNT_SERVICE__: JSON.stringify({
      origin: deploy.accountOrigin,
      publicKey: deploy.accountPublicKey,
      accountFunction: deploy.accountFunction,
    }),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    sourcemap: false,
  },
  test: {
    environment: 'jsdom',
    globals: true,
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test-setup.ts'],
    restoreMocks: true,
  },
});
