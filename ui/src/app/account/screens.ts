// The account screens, fetched together the first time one of them is shown.
export { default as LoginScreen } from './LoginScreen';
export { default as TermsGate } from './TermsGate';
