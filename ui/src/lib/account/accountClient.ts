// The hosted account service's official client library, in a script of its own: the window
// fetches it the first time a session has to be read or written, never before its first screen.
export { createClient } from '@supabase/supabase-js';
