import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The built files are embedded in the executable and served under a content policy that allows
// scripts, styles and fonts only from the app itself: one script, one style sheet, every asset a
// file of its own (never a data: address).
export default defineConfig({
  plugins: [react()],
  base: '/',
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
